// The user's rights and the company the process window works in.

#include "components/qbe/KDBQBE.h"
#include "core/Errors.h"
#include "core/TextUtils.h"
#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"
#include "framework/gnproce/UGnProce.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace kferrox {

using namespace Qt::StringLiterals;

// Decides what the user may do in the program and which company the window works in. Rights are
// read for the session's company type and position, evaluated together with the user, and turned
// into the enabled state of the accept and selection buttons. A company change stores the chosen
// code in the session, tells the server, then refreshes the company dataset, the status panel and
// the variable list. The session object carries the results between these steps.
void TFrmFormaProcesos::PgnVerificarPermisos()
{
    // Cleared first, so an auditor right from an earlier check cannot survive a refusal.
    FSession.gBoAuditor = false;
    TDerechos derechos;
    if (!FSession.gStUsuario.isEmpty()) {
        const TCaracteresPermiso caracteres = LeerPermisos(FSession.gStEmpresaTipo, FSession.gSmPosTipo);
        FSession.gStPermiso1 = caracteres.Permisos[0];
        FSession.gStPermiso2 = caracteres.Permisos[1];
        FSession.gStPermiso3 = caracteres.Permisos[2];
        FSession.gStPermiso4 = caracteres.Permisos[3];
        FSession.gStPermiso5 = caracteres.Permisos[4];
        derechos = EvaluarDerechos(FSession.gStUsuario, caracteres);
    }
    if (derechos.Acceso) {
        FSession.gBoAuditor = derechos.Auditor;
        // The evaluated right replaces the raw character read above; this must precede PEjePerm,
        // which reads gStPermiso2.
        FSession.gStPermiso2 = derechos.Derecho;
        PEjePerm();
        return;
    }
    Ui().MessageDlg(u"El Usuario No Tiene Permiso Para Acceder Al Programa"_s, MsgDlgType::Error, mbOK,
                    FApplication.Title());
    Terminar();
}

void TFrmFormaProcesos::PEjePerm()
{
    // An empty result leaves both buttons as they were; only a definite true or false changes
    // them.
    if (const std::optional<bool> habilitar = HabilitarAceptar(FSession.gStPermiso1, FSession.gStPermiso2)) {
        BitBtnAcepta->setEnabled(*habilitar);
        KSDBQbe1->setEnabled(*habilitar);
    }
}

void TFrmFormaProcesos::cmbEmpresaChange()
{
    // The combo position indexes FCodigosEmpresa: with three codes 0 to 2 are valid, and -1 means
    // nothing is selected.
    const int indice = cmbEmpresa->currentIndex();
    if (indice < 0 || indice >= FCodigosEmpresa.size()) {
        Ui().MessageDlg(u"Usuario No tiene permiso de acceso a ésta empresa!!!"_s, MsgDlgType::Error, mbOK,
                        FApplication.Title());
        Terminar();
    } else {
        FSession.gStEmpresa = FCodigosEmpresa.at(indice);
    }

    FSession.gInEmpresaActual = StrToInt(FSession.gStEmpresa);
    Variant empresa = Variant::Array({Variant(FSession.gInEmpresaActual)});
    FDCOMCnction->GetAppServer().Call(u"AsignaEmpresa"_s, {&empresa});

    // With gBoFiltroQbe set, the selection is not reopened here and keeps its current contents.
    if (!FSession.gBoFiltroQbe)
        AbrirSeleccionVacia();

    FCdsGnEmpre->Close();
    FCdsGnEmpre->Params().ParamByName(u"PSM_COD_EMPR"_s).SetAsSmallInt(qint16(FSession.gInEmpresaActual));
    FCdsGnEmpre->Open();
    MostrarEmpresa();
    ColorearEstado();
    LlenarDigiflags();
}

// Another company than the session's one shows in tooltip colour.
void TFrmFormaProcesos::ColorearEstado()
{
    // The codes are compared as text, so "01" and "1" count as different companies.
    const QPalette::ColorRole rol =
        FSession.gStEmpresa != FSession.gStEmpresaInicial ? QPalette::ToolTipBase : QPalette::Button;
    for (QWidget *segmento : {static_cast<QWidget *>(PD), static_cast<QWidget *>(pnlUsuario),
                              static_cast<QWidget *>(pnlPrograma), static_cast<QWidget *>(pnlEmpresa)})
        segmento->setBackgroundRole(rol);
}

void TFrmFormaProcesos::MostrarEmpresa()
{
    const TField *nombre = FCdsGnEmpre->FindField(u"NOM_EMPR"_s);
    const QString texto = FCdsGnEmpre->IsEmpty() || !nombre ? QString() : Trim(nombre->AsString());
    // Without a row, a field or a non-blank name the code stands alone; otherwise code "5" and
    // name "Norte" give "5 - Norte".
    pnlEmpresa->setText(texto.isEmpty() ? FSession.gStEmpresa : FSession.gStEmpresa + u" - "_s + texto);
}

// The program's DigiFlags variables, in upper case.
void TFrmFormaProcesos::LlenarDigiflags()
{
    FSession.gLsVariablesDigiflags.clear();
    SClientDataSet &cds = *FCdsTemporal;
    // CdsTemporal is a shared work dataset, so its filter and command text are reset before use
    // and again on both success and failure.
    const auto limpiar = [&cds] {
        cds.Close();
        cds.SetFiltered(false);
        cds.SetFilter(QString());
        cds.SetCommandText(QString());
    };
    try {
        limpiar();
        cds.SetCommandText(
            u"SELECT COD_VARI FROM GN_DDIGI\r\nWHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG"_s);
        // Trimmed and upper-cased like the column in the query: " abc1 " matches a stored "Abc1"
        // as "ABC1".
        cds.Params().ParamByName(u"P_COD_PROG"_s).SetAsString(Trim(FSession.gStPrograma).toUpper());
        cds.Open();
        for (cds.First(); !cds.Eof(); cds.Next())
            FSession.gLsVariablesDigiflags.append(Trim(cds.FieldByName(u"COD_VARI"_s).AsString()).toUpper());
    } catch (...) {
        limpiar();
        throw;
    }
    limpiar();
}

} // namespace kferrox
