#pragma once
// The query-by-example button placed beside a client dataset: it keeps the dataset's base
// SELECT, offers the dataset's fields to the dialog (TKQBE) and, from the dialog's answer,
// rebuilds the command text and reopens the dataset. Every run starts again from the base
// text: base text, company condition, the owner's parameters, the user's conditions.

#include "components/qbe/QbeAnalisis.h"
#include "components/qbe/QbeTypes.h"
#include "data/dataset/SClientDataSet.h"

#include <QPointer>
#include <QStringList>
#include <QToolButton>

#include <functional>

namespace kferrox {

class UiServices;

class TKSDBQbe : public QToolButton {
    Q_OBJECT
public:
    TKSDBQbe(QWidget *owner, UiServices &ui);
    ~TKSDBQbe() override;

    SClientDataSet *Dataset() const { return FDataset; }
    void SetDataset(SClientDataSet *value);
    bool PermiteFiltro() const { return FPermiteFiltro; }
    void SetPermiteFiltro(bool value) { FPermiteFiltro = value; }
    QString FormatoFecha() const { return FFormatoFecha; }
    void SetFormatoFecha(const QString &value) { FFormatoFecha = value; }
    bool Refrescar() const { return FRefrescar; }
    void SetRefrescar(bool value) { FRefrescar = value; }
    bool Restingir() const { return FRestingir; }
    void SetRestingir(bool value) { FRestingir = value; }
    bool PregTodo() const { return FPregTodo; }
    void SetPregTodo(bool value) { FPregTodo = value; }
    bool SQLUpperCase() const { return FSQLUpperCase; }
    void SetSQLUpperCase(bool value) { FSQLUpperCase = value; }
    QStringList ExcluirCampos() const { return FExcluirCampos; }
    void SetExcluirCampos(const QStringList &value) { FExcluirCampos = value; }
    // 0 when the base text has no WHERE clause: added conditions then begin with WHERE.
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }

    QString FCodEmpr; // company code; "" or "0" adds no company condition

    // Takes the dataset's command text as the base text; call after setting Dataset, Tag and
    // FormatoFecha, and again whenever the dataset's command text changes.
    void Inicializar(bool pBoAuditor);
    // Runs the base text with the company condition and the tail. A statement the server
    // refuses raises a general error naming it under "Criterio de Busqueda :"; the dataset is
    // then left with its former text and rows.
    void Kquery(const QString &pStConsulta);
    // The same, restricted by the contract and personal-data filters.
    void KqueryJoin(const QString &pStConsulta);

    std::function<void()> OnSetupParametros;
    // The button's own click event, run first.
    std::function<void()> OnClick;

    // The button's action: the dialog, then the run. The button's clicks run it under the
    // application's error guard.
    void Click();

    // What the analysis and the field list stand at, for the dialog and the tests.
    const QString &FSQLOrigText() const { return FSQLOrig; }
    const TAnalisisSQL &Analisis() const { return FAnalisis; }
    const QList<TArCampos> &Campos() const { return gArCampos; }
    TFiltrosQbe &Filtros() { return FFiltros; }
    const QString &FMensajeError() const { return FMensaje; }
    void ArmarCampos();

private:
    void AnalizarSQL();
    void TomarBase();
    void Ejecutar(const QString &pStSentencia);

    QPointer<SClientDataSet> FDataset;
    UiServices &FUi;
    bool FPermiteFiltro = false;
    QString FFormatoFecha;
    bool FRefrescar = false;
    bool FRestingir = false;
    bool FPregTodo = false;
    bool FSQLUpperCase = false;
    QStringList FExcluirCampos;
    int FTag = 0;

    QString FSQLOrig;
    bool FInicializo = false;
    bool FAuditor = false;
    TAnalisisSQL FAnalisis;
    QList<TArCampos> gArCampos;
    TFiltrosQbe FFiltros;
    QString FMensaje;
};

} // namespace kferrox
