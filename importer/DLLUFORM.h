#pragma once
// The pick-list window of the list-of-values lookups: one instance shared by every lookup,
// which configures it (caption, columns, query) and opens it modally for each run. It shows
// the rows of the lookup's query, lets the user find one (incremental search on a chosen
// column, search by value) and copies the chosen row's values into the lookup's target fields.

#include "components/lookup/KPField.h"
#include "ui/UiServices.h"

#include <QPointer>
#include <QStringList>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace kferrox {

class SClientDataSet;
class SDataSource;
class TDataSet;
class TDataSetTableModel;
class TKNavegador;
class TKSDBQbe;
class TKsCmbCodigo;
class TZelnorDBgrid;

class TCaptura : public TCapturaLupa {
    Q_OBJECT
public:
    TCaptura(QWidget *parent, UiServices &ui);
    ~TCaptura() override;

    // Configures the window from the lookup, shows it modally and reports whether the user
    // chose a row (with "Aceptar" or a double click). The list dataset is closed afterwards.
    bool EjecutarLupa(TKPField &pLookup) override;

    // The values collected by the last acceptance, in the order of the lookup's Variables.
    const QStringList &Valores() const { return FValores; }

public slots:
    void FormShow();
    void CdsTmpAfterOpen();
    void Datos1DataChange();
    void CmbCamposClick();
    void edtBusquedaChange(const QString &pStTexto);
    void SpeedButton1Click();
    void DBGrid1DblClick();
    void BitBtnAceptarClick();

private:
    void CrearComponentes();
    void EnlazarGrilla();
    void AjustarColumnas();
    void MostrarColumna(int pInCampo); // the found row's cell of the searched column gets the focus
    void LlenarCampos();
    QString CampoElegido() const;
    // The accepting steps: collects the chosen row's values and writes them into the target.
    void CopiarValores();
    void Avisar(const QString &pStTexto);

    UiServices &FUi;

    // Set by EjecutarLupa for one run.
    bool FBoAbrir = true;
    QStringList FVariables;
    QStringList FDestino;
    QStringList FValores;
    QPointer<TDataSet> FDataSet;
    QPointer<TKPField> FLupaActual;
    QStringList FTitulos;
    bool FBoElegido = false;      // a row was chosen by double click
    bool FBoTitulosAviso = false; // the heading mismatch was reported in this run
    QString FTextoAnterior;       // the search text before the last change, to undo a bad one

    SClientDataSet *CdsTmp = nullptr;
    SDataSource *Datos1 = nullptr;
    TDataSetTableModel *FModelo = nullptr;
    TKsCmbCodigo *CmbCampos = nullptr;
    QLineEdit *edtBusqueda = nullptr;
    QLineEdit *edtValor = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    TZelnorDBgrid *DBGrid1 = nullptr;
    QPushButton *BitBtnAceptar = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    TKSDBQbe *KSDBQbe1 = nullptr;
};

} // namespace kferrox
