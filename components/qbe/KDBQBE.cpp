/*
 * Runs query by example on a client dataset: a click offers its fields in a dialog, builds a
 * statement from the answer and reopens the dataset with it. FSQLOrig keeps the base text, and
 * Kquery and KqueryJoin both compose from it, so the conditions of one run do not pile up in the
 * next. FAnalisis, gArCampos and FFiltros carry the results of the analysis and of the dialog
 * between steps. A refused statement is undone from a snapshot taken before the dataset is closed.
 */
#include "components/qbe/KDBQBE.h"

#include "components/qbe/QbeConsulta.h"
#include "components/qbe/QbeDibujo.h"
#include "components/qbe/UGNDLG.h"
#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The dataset's text and place before a run, so that a refused statement loses nothing.
struct TEstadoPrevio {
    QString Texto;
    bool Abierto = false;
    int RecNo = 0;
};

TEstadoPrevio Capturar(const SClientDataSet &ds)
{
    return {ds.CommandText(), ds.Active(), ds.Active() ? ds.RecNo() : 0};
}

void Restaurar(SClientDataSet &ds, const TEstadoPrevio &previo)
{
    ds.Close();
    ds.SetCommandText(previo.Texto);
    if (!previo.Abierto)
        return;
    try {
        ds.Open();
        // The reopened set may be shorter: row 40 of a set that now has 25 goes to 25.
        if (previo.RecNo > 0 && ds.RecordCount() > 0)
            ds.SetRecNo(std::min(previo.RecNo, ds.RecordCount()));
    } catch (...) {
        // The caller raises the error of the run itself; the dataset stays closed.
    }
}

// Opens the composed statement. A statement the server refuses is reported with its text, and
// the dataset goes back to what it showed before.
void Abrir(SClientDataSet &ds, const QString &sentencia, const TEstadoPrevio &previo, QString &mensaje)
{
    try {
        ds.SetCommandText(sentencia);
        ds.Open();
    } catch (const EDatabaseError &error) {
        // Raised again as a plain Exception with the statement added; other errors keep their type
        // and leave mensaje alone.
        mensaje = error.Message() + u"\rCriterio de Busqueda :\r"_s + sentencia;
        Restaurar(ds, previo);
        throw Exception(mensaje);
    } catch (...) {
        Restaurar(ds, previo);
        throw;
    }
}

} // namespace

TKSDBQbe::TKSDBQbe(QWidget *owner, UiServices &ui) : QToolButton(owner), FUi(ui)
{
    setObjectName(u"KSDBQbe1"_s);
    setFixedSize(28, 28);
    setAutoRaise(true);
    setIcon(IconoQbe());
    setIconSize(QSize(20, 20));
    setToolTip(u"Query By Example"_s);
    connect(this, &QToolButton::clicked, this, [this] { runGuarded([this] { Click(); }); });
}

TKSDBQbe::~TKSDBQbe() = default;

void TKSDBQbe::SetDataset(SClientDataSet *value)
{
    FDataset = value;
}

void TKSDBQbe::AnalizarSQL()
{
    // The qualifier is needed: the bare name would find this member, which takes no arguments.
    kferrox::AnalizarSQL(FDataset ? FDataset->CommandText() : QString(), FAnalisis);
}

void TKSDBQbe::TomarBase()
{
    // With FRefrescar the analysis waits for the run, where Kquery and KqueryJoin redo it from the
    // base text.
    if (!FRefrescar)
        AnalizarSQL();
    FSQLOrig = FDataset ? FDataset->CommandText() : QString();
    FInicializo = true;
}

void TKSDBQbe::Inicializar(bool pBoAuditor)
{
    gArCampos.clear();
    FAuditor = pBoAuditor;
    // AnalizarSQL can only set these two flags, so a new base text needs them cleared first.
    FAnalisis.FExJoin = false;
    FAnalisis.FExAlias = false;
    TomarBase();
}

void TKSDBQbe::ArmarCampos()
{
    kferrox::ArmarCampos(FDataset, FAnalisis, FRefrescar, FAuditor, FExcluirCampos, gArCampos);
}

void TKSDBQbe::Click()
{
    if (OnClick)
        OnClick();
    if (!FInicializo)
        TomarBase();
    // The dialog's first condition needs WHERE only if neither the company condition nor the base
    // text has brought one; a Tag other than 0 means the base text has.
    const bool conWhere = !AplicaEmpresa(FCodEmpr) && FTag == 0;
    QString tabla = FAnalisis.GStTabEmpr;
    // The dialog is owned by the button's owner and lives for this click only.
    TKQBE dialogo(parentWidget() ? parentWidget() : this, FUi);
    ArmarCampos();
    QString cola;
    if (!dialogo.FboGn_LlamarQBE(FAnalisis.FBoBiEmple, FAnalisis.FBoNmContr, FFormatoFecha, FPregTodo,
                                 FRestingir, cola, conWhere, int(gArCampos.size()), gArCampos, 255, FFiltros,
                                 tabla, FPermiteFiltro))
        return;
    if (FFiltros.FBoFiltroAdicionalContr || FFiltros.FBoFiltroAdicionalEmple ||
        !FFiltros.FStValorIndicador.isEmpty())
        KqueryJoin(cola);
    else
        Kquery(cola);
}

void TKSDBQbe::Kquery(const QString &pStConsulta)
{
    if (!FDataset)
        return;
    const TEstadoPrevio previo = Capturar(*FDataset);
    FDataset->Close();
    // AnalizarSQL reads the dataset's text, which still holds the last run's conditions until the
    // base text is put back.
    FDataset->SetCommandText(FSQLOrig);
    if (FRefrescar)
        AnalizarSQL();
    // Set without the user's conditions while OnSetupParametros runs; Abrir then puts in the full
    // statement.
    FDataset->SetCommandText(ComponerKquery(FSQLOrig, FAnalisis, FCodEmpr, FTag, QString()));
    if (OnSetupParametros)
        OnSetupParametros();
    Abrir(*FDataset, ComponerKquery(FSQLOrig, FAnalisis, FCodEmpr, FTag, pStConsulta), previo, FMensaje);
}

void TKSDBQbe::KqueryJoin(const QString &pStConsulta)
{
    if (!FDataset)
        return;
    const TEstadoPrevio previo = Capturar(*FDataset);
    TConsultaJoin consulta;
    consulta.DatasetConCodEmpr = FDataset->FindField(u"COD_EMPR"_s) != nullptr;
    FDataset->Close();
    FDataset->SetCommandText(QString());
    if (FRefrescar)
        kferrox::AnalizarSQL(FSQLOrig, FAnalisis);
    consulta.Base = FSQLOrig;
    consulta.Analisis = FAnalisis;
    consulta.CodEmpr = FCodEmpr;
    consulta.Tag = FTag;
    consulta.Filtros = FFiltros;
    for (const TArCampos &campo : std::as_const(gArCampos))
        if (campo.lStNombCampo.contains(u"NRO_CONT"_s, Qt::CaseInsensitive))
            consulta.HayNroCont = true;
    // Here OnSetupParametros already sees the user's conditions, and Abrir sets the same text
    // again.
    const QString sentencia = ComponerKqueryJoin(consulta, pStConsulta);
    FDataset->SetCommandText(sentencia);
    if (OnSetupParametros)
        OnSetupParametros();
    Abrir(*FDataset, sentencia, previo, FMensaje);
}

} // namespace kferrox
