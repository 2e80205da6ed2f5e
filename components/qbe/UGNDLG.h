#pragma once
// The query-by-example dialog: one row per offered field in which the user writes a condition,
// with help for operators, field names and dates, an ordering list, saved queries per window
// class, and (when the button allows it) filters by contract data, activity indicator and
// personal data. On acceptance it composes the conditions (AsignarSQL) for the button to run.

#include "components/qbe/AsignarSQL.h"
#include "components/qbe/ConsultasQbe.h"
#include "components/qbe/QbeTypes.h"

#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QPushButton;

namespace kferrox {

class TKsCmbCodigo;
class TKsFecha;
class TRejillaQbe;
class UiServices;

class TKQBE : public QDialog {
    Q_OBJECT
public:
    TKQBE(QWidget *owner, UiServices &ui);
    ~TKQBE() override;

    // Runs the dialog once. Appends the composed conditions to pStConsulta and writes the filter
    // choices back; true when the user accepted.
    bool FboGn_LlamarQBE(bool pBoBiEmple, bool pBoNmContr, const QString &pStFormatoFecha, bool pBoPregTodo,
                         bool pBoRestringido, QString &pStConsulta, bool pBoWhere, int pInCantCampos,
                         QList<TArCampos> &pCampos, int pInCapacidad, TFiltrosQbe &pFiltros,
                         const QString &pStTabla, bool pBoPermiteFiltro);

    QString FormatoFechaQBE() const { return FStFormatoFecha; }
    QString AsignarSQL(QList<TArCampos> &pCampos, int pInClausWhere);

    // Saved queries (by list caption).
    void SetupConsultas();
    bool VisualizaConsulta(const QString &pStFileName);
    void GuardarConsulta(const QString &pStFileName); // expressions and ordering
    bool BorraConsulta(const QString &pStFileName);
    const TConsultasQbe &Consultas() const { return *FConsultas; }
    int FConsultasCount() const { return FConsultasN; }

    // The operators: the combo's items and the codes they insert.
    static const QList<QPair<QString, QString>> &Operadores();
    static const QStringList &FormatosFecha();

    // Handlers, public for the owner's scripts and the tests.
    void Edit1Change(const QString &texto);
    void KsCmbCodigo1Change(int index);
    void PruebaToken1Click(int operador);
    void SetupFechaQBEClick(const QString &caption);
    void StringGrid1DblClick(TRejillaQbe *grid, int row, int column);
    void KsFchQBEClick();
    void SpdBtnCriterioClick();
    void RdGrpOrdenClick();
    void SpbArribaClick();
    void SpbAbajoClick();
    void SpdBttnBorradoClick();
    void SpdBttnLimpiarClick();
    void CBAdicContrClick();
    void CBAdicEmpleClick();
    void SpdBttnAceptarClick();
    void SpdBttnCancelarClick();
    void LstVwConsultaClick(QListWidgetItem *item);
    void SpdBttnNuevaClick();
    void SpdBttnAnteriorClick(bool siguiente);
    void SpdBttnBorraConsultaClick();
    void LstVwConsultaEdited(QListWidgetItem *item);

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ConstruirGeneral(QWidget *pagina);
    void ConstruirFiltros(QWidget *pagina);
    void ConstruirMenu();
    void PrepararRejilla();
    void PrepararFiltros();
    void EstadoRejillaFiltro(TRejillaQbe *grid, bool activo);
    void LeerFiltros();
    QList<TFilaQbe> Filas() const;
    bool HayCondicion() const;
    TRejillaQbe *RejillaEnUso() const;
    void CambiarExpresion(int row, const QString &texto);
    void IconosConsultas(QListWidgetItem *cargada);
    void MostrarError(std::exception_ptr error);

    UiServices &FUi;
    std::unique_ptr<TConsultasQbe> FConsultas;

    // Run state.
    QString FStFormatoFecha;
    QString FStFormatoSesion;
    QString FNameOwner;
    int FConsultasN = 0;
    bool FBoNmContr = false;
    bool FBoBiEmple = false;
    bool gBoPermiteFiltros = false;
    QString gStTabla;
    bool FRestringido = false;
    bool FPreguntar = true;
    QList<TArCampos> *FCampos = nullptr;
    TFiltrosQbe FFiltros;
    QString FTextoCompuesto;
    bool FRenombrando = false;

public:
    // Components, by the system's names.
    QTabWidget *PageControl1;
    QWidget *TabGeneral;
    QWidget *TabConsultas;
    TRejillaQbe *StringGrid1;
    QLineEdit *Edit1;
    TKsCmbCodigo *KsCmbCodigo1;
    QPushButton *SpdBttnAceptar;
    QPushButton *SpdBttnCancelar;
    QPushButton *SpdBtnCriterio;
    QPushButton *SpdBttnLimpiar;
    QPushButton *SpBttnAyuda;
    QListWidget *ListBoxO;
    QGroupBox *RdGrpOrden;
    QRadioButton *RdAsc;
    QRadioButton *RdDesc;
    QToolButton *SpbArriba;
    QToolButton *SpdBttnBorrado;
    QToolButton *SpbAbajo;
    QListWidget *LstVwConsulta;
    QToolButton *SpdBttnAnterior;
    QToolButton *SpdBttnSiguiente;
    QToolButton *SpdBttnBorraConsulta;
    QToolButton *SpdBttnNueva;
    TKsFecha *KsFchQBE;
    QMenu *PppMnExpresiones;
    QLabel *Label3;
    QLabel *Label4;
    QGroupBox *GBIndi;
    std::array<QCheckBox *, 5> CBIndActi; // A, I, P, J, B
    QTabWidget *PCFiltros;
    QCheckBox *CBAdicContr;
    QCheckBox *CBAdicEmple;
    TRejillaQbe *SGAdicContr;
    TRejillaQbe *SGAdicEmple;
    QPushButton *SpeedButton1;
    QPushButton *SpeedButton2;
};

} // namespace kferrox
