#include "components/notas/UNotas.h"

#include "components/notas/NotaEnlaces.h"
#include "components/notas/NotaNavegador.h"
#include "components/notas/NotasExistencia.h"
#include "components/notas/NotasSql.h"
#include "core/Errors.h"
#include "core/TDateTime.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/TDataSetTableModel.h"
#include "data/remote/SDCOMConnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

const QString kTituloNotas = u"Notas Zelnor HCM"_s;

// Trimming lets padded column values match the one-letter codes: "S " compares equal to "S", and a
// value of blanks alone counts as empty.
QString Limpio(const TField &field)
{
    return field.AsString().trimmed();
}

} // namespace

// The dataset and widget pointers start null, so the creating steps run before EnlazarControles
// and before the first page is selected.
TFrmNotas::TFrmNotas(QWidget *owner, UiServices &ui) : QDialog(owner), FUi(ui)
{
    setObjectName(u"FrmNotas"_s);
    CrearDataSets();
    CrearComponentes();
    EnlazarControles();
    PgCntrlNotas->setCurrentWidget(TbShtNotas);
}

TFrmNotas::~TFrmNotas() = default;

// Has to run before a dataset is opened. FServidor is kept as well because FechaServidor calls the
// server directly, and AbrirDetalle and the calculated employee name test it for null.
void TFrmNotas::AsignarServidor(SDCOMConnection *pDCServidor)
{
    FServidor = pDCServidor;
    for (SClientDataSet *dataSet : {FQryGnNotas, FQryGnNfile, FQryGnConot, FQryExiste, FQryTemporal,
                                    FQryUsuarios, FQryValidar, FQryBiEmple})
        dataSet->SetRemoteServer(pDCServidor);
}

// Gives new files and employees the form stored in the current note, so their key matches their
// parent's. Without an open, non-empty list it falls back to the form the caller named.
QString TFrmNotas::FormaActual() const
{
    if (FQryGnNotas->Active() && !FQryGnNotas->IsEmpty())
        return Limpio(FQryGnNotas->FieldByName(u"FOR_NOTA"_s));
    return FNombreForma;
}

// The time shown is the moment of this call; nothing here keeps it running.
void TFrmNotas::MostrarEstado()
{
    FPanel[1]->setText(FUsuario);
    FPanel[3]->setText(DateTimeToStr(TDateTime::Now()));
}

// Prepares the window for one showing. The user list is read again each time, and the modified
// flag is cleared last so that it reflects just this showing.
void TFrmNotas::FormShow()
{
    PnlContenido->setCurrentWidget(PgCntrlNotas);
    FQryUsuarios->Close();
    FQryUsuarios->Open();
    DBLkpCmbBxUsuario->clear();
    for (FQryUsuarios->First(); !FQryUsuarios->Eof(); FQryUsuarios->Next()) {
        const QString codigo = Limpio(FQryUsuarios->FieldByName(u"COD_USUA"_s));
        const QString nombre = Limpio(FQryUsuarios->FieldByName(u"NOM_USUA"_s));
        // The item shows the name and carries the code as its data: name "Ana" with code "A1"
        // reads "Ana (A1)". Passing both texts to one arg call replaces them in a single pass, so
        // a percent sign within a name is not taken as a place marker.
        DBLkpCmbBxUsuario->addItem(u"%1 (%2)"_s.arg(nombre, codigo), codigo);
    }
    // The list was emptied and refilled above, so the linked controls are refreshed after it, when
    // the current note's user can be found among the items.
    FEnlacesNota->Refrescar();
    gBoModificado = false;
}

void TFrmNotas::Mostrar()
{
    FormShow();
    AbrirDetalle();
    AlertaCambiada();
    FUi.ShowModal(this);
    // Closing the window abandons a note not saved: closing the dataset drops its pending
    // insert or edit, so nothing is stored or mailed without the user's save.
    FQryGnNotas->Close();
}

void TFrmNotas::PGenerarNotas(SDCOMConnection *pDCServidor, const QString &pCodigoUsuario,
                              const QString &pNombreForma, const QString &pTituloForma,
                              const QString &pNombreCampo, const QString &pTituloCampo,
                              const QString &pTemaCampo)
{
    AsignarServidor(pDCServidor);
    FUsuario = pCodigoUsuario;
    FNombreForma = pNombreForma;
    FNombreCampo = pNombreCampo;
    FTemaCampo = pTemaCampo;
    FTituloForma = pTituloForma;
    MostrarEstado();

    // One flag picks both the statement and its parameters: the field and its value are bound just
    // when the statement was asked for with a field.
    const bool conCampo = !FNombreCampo.isEmpty();
    FQryGnNotas->Close();
    FQryGnNotas->SetCommandText(notas::SqlListaNotas(conCampo));
    TParams &params = FQryGnNotas->Params();
    // The names are upper-cased for the comparison only; the members keep the caller's spelling,
    // which QryGnNotasNewRecord stores in new notes.
    params.ParamByName(u"PST_FOR_NOTA"_s).SetAsString(FNombreForma.toUpper());
    params.ParamByName(u"PST_USU_NOTA"_s).SetAsString(FUsuario.toUpper());
    if (conCampo) {
        params.ParamByName(u"PST_CAM_NOTA"_s).SetAsString(FNombreCampo.toUpper());
        params.ParamByName(u"PST_CON_CAMP"_s).SetAsString(FTemaCampo.toUpper());
    }
    params.ParamByName(u"PST_TIP_ALER"_s).SetAsString(u"G"_s);
    FQryGnNotas->Open();

    // With a field, the title joins three parts: form title "Cargos", field title "Código" and
    // value "12" give "Cargos-Código-12".
    setWindowTitle(conCampo ? FTituloForma + u"-"_s + pTituloCampo + u"-"_s + FTemaCampo : FTituloForma);
    Mostrar();
}

// Shows nothing and leaves FQryGnNotas alone, since the count runs on its own dataset, FQryExiste.
// It does replace the stored user, form and field context.
bool TFrmNotas::PExistenNotas(SDCOMConnection *pDCServidor, const QString &pCodigoUsuario,
                              const QString &pNombreForma, const QString &pNombreCampo,
                              const QString &pTemaCampo, const QString &pAliasName)
{
    AsignarServidor(pDCServidor);
    FUsuario = pCodigoUsuario;
    FNombreForma = pNombreForma;
    FNombreCampo = pNombreCampo;
    FTemaCampo = pTemaCampo;
    FAliasName = pAliasName;

    return notas::ContarNotas(*FQryExiste, FUsuario, FNombreForma, FNombreCampo, FTemaCampo);
}

void TFrmNotas::PGenerarNotaUnica(SDCOMConnection *pDCServidor, const QString &pCodigoUsuario,
                                  const QString &pNombreForma, const QString &pTituloForma,
                                  const QString &pNombreCampo, const QString &pTituloCampo,
                                  const QString &pTemaCampo, int pRmtNota)
{
    AsignarServidor(pDCServidor);
    FUsuario = pCodigoUsuario;
    FNombreForma = pNombreForma;
    FNombreCampo = pNombreCampo;
    FTemaCampo = pTemaCampo;
    FTituloForma = pTituloForma;
    MostrarEstado();

    FQryGnNotas->Close();
    FQryGnNotas->SetCommandText(notas::SqlNotaUnica());
    TParams &params = FQryGnNotas->Params();
    params.ParamByName(u"P_FOR_NOTA"_s).SetAsString(FNombreForma.toUpper());
    params.ParamByName(u"P_USU_NOTA"_s).SetAsString(FUsuario.toUpper());
    params.ParamByName(u"P_RMT_NOTA"_s).SetAsInteger(pRmtNota);
    FQryGnNotas->Open();
    // The set holds no button for inserting, as the list is limited to the one note asked for.
    DBNavigator1->SetVisibleButtons(TNotaNavegador::nbDelete | TNotaNavegador::nbEdit |
                                    TNotaNavegador::nbPost | TNotaNavegador::nbCancel);

    setWindowTitle(!FNombreCampo.isEmpty() ? FNombreForma + u"-"_s + pTituloCampo + u"-"_s + FTemaCampo
                                           : FNombreForma);
    Mostrar();
}

QString TFrmNotas::PVerNota(SDCOMConnection *pDCServidor, const QString &pCodUsua, const QString &pStForNota,
                            int pInRmtNota)
{
    AsignarServidor(pDCServidor);
    FUsuario = pCodUsua;
    FNombreForma = pStForNota;
    // Cleared so that a field and value left by an earlier call do not end up in a note created
    // during this one.
    FNombreCampo.clear();
    FTemaCampo.clear();
    MostrarEstado();

    FQryGnNotas->Close();
    FQryGnNotas->SetCommandText(notas::SqlVerNota());
    // UPPER(FOR_NOTA) is compared with the name: upper-cased, so the form is found whatever
    // the case the caller writes it in (as on a server that ignores case).
    FQryGnNotas->Params().ParamByName(u"FOR_NOTA"_s).SetAsString(pStForNota.toUpper());
    FQryGnNotas->Params().ParamByName(u"RMT_NOTA"_s).SetAsInteger(pInRmtNota);
    FQryGnNotas->Open();
    setWindowTitle(u"Nota"_s);
    Mostrar();
    // FormShow cleared the flag when the window opened, so the answer covers this showing alone:
    // "S" after one accepted save or one deletion, "N" when the user only looked.
    return gBoModificado ? u"S"_s : u"N"_s;
}

// Any page other than the grid leads to the grid, and the grid leads back to the tabs. The casts
// are needed because the two widget classes have no common pointer type for the conditional.
void TFrmNotas::SpdBttnGridClick()
{
    PnlContenido->setCurrentWidget(PnlContenido->currentWidget() == DBGrdNotas
                                       ? static_cast<QWidget *>(PgCntrlNotas)
                                       : static_cast<QWidget *>(DBGrdNotas));
}

// Each call is a trip to the server, made so that change stamps do not depend on the workstation's
// clock. Without a server it throws, which also stops the event that asked for the date.
TDateTime TFrmNotas::FechaServidor()
{
    if (!FServidor)
        throw EDatabaseError(u"La ventana de notas no tiene servidor de aplicaciones."_s);
    return FServidor->GetAppServer().Call(u"BuscarFechaServidor"_s).ToDateTime();
}

// --- The note ------------------------------------------------------------------------------

void TFrmNotas::QryGnNotasNewRecord(TDataSet &)
{
    // ALE_NOTA is set before MOS_NOTA on purpose to keep: AleNotaChange answers an "N" by setting
    // MOS_NOTA to "N", so with the order reversed a new note could lose its "S".
    TDataSet &d = *FQryGnNotas;
    d.FieldByName(u"ALE_NOTA"_s).SetAsString(u"N"_s);
    d.FieldByName(u"MOS_NOTA"_s).SetAsString(u"S"_s);
    d.FieldByName(u"USU_NOTA"_s).SetAsString(FUsuario);
    d.FieldByName(u"USU_ALTE"_s).SetAsString(FUsuario);
    d.FieldByName(u"FOR_NOTA"_s).SetAsString(FNombreForma);
    d.FieldByName(u"FEC_NOTA"_s).SetAsDateTime(TDateTime::Now());
    d.FieldByName(u"TIP_ALER"_s).SetAsString(u"U"_s);
    d.FieldByName(u"ACT_USUA"_s).SetAsString(FUsuario);
    d.FieldByName(u"ACT_HORA"_s).SetAsDateTime(TDateTime::Now());
    d.FieldByName(u"ACT_ESTA"_s).SetAsString(u"A"_s);
    if (!FNombreCampo.isEmpty())
        d.FieldByName(u"CAM_NOTA"_s).SetAsString(FNombreCampo);
    // The value goes to two columns: TEM_NOTA is the subject, which must not be blank when
    // posting, and CON_CAMP is the value PGenerarNotas filters by.
    if (!FTemaCampo.isEmpty()) {
        d.FieldByName(u"TEM_NOTA"_s).SetAsString(FTemaCampo);
        d.FieldByName(u"CON_CAMP"_s).SetAsString(FTemaCampo);
    }
}

// Stamps who changed the row and when, marking it "M" where a new row has "A".
void TFrmNotas::QryGnNotasAfterEdit(TDataSet &)
{
    FQryGnNotas->FieldByName(u"ACT_ESTA"_s).SetAsString(u"M"_s);
    FQryGnNotas->FieldByName(u"ACT_HORA"_s).SetAsDateTime(FechaServidor());
    FQryGnNotas->FieldByName(u"ACT_USUA"_s).SetAsString(FUsuario);
}

// Keeps the alert columns consistent with the switch. Turning it off wipes date and priority;
// turning it on presets priority 1 but no date, so QryGnNotasBeforePost still demands one. A value
// other than "S" or "N" changes no column and only refreshes the controls.
void TFrmNotas::AleNotaChange(TField &field)
{
    TDataSet &d = *FQryGnNotas;
    if (Limpio(field) == u"N"_s) {
        d.FieldByName(u"FEC_ALER"_s).Clear();
        d.FieldByName(u"PRI_ALER"_s).Clear();
        d.FieldByName(u"CUM_ALER"_s).SetAsString(u"N"_s);
        d.FieldByName(u"COR_ALER"_s).SetAsString(u"N"_s);
        d.FieldByName(u"MOS_NOTA"_s).SetAsString(u"N"_s);
    } else if (Limpio(field) == u"S"_s) {
        d.FieldByName(u"CUM_ALER"_s).SetAsString(u"N"_s);
        d.FieldByName(u"COR_ALER"_s).SetAsString(u"N"_s);
        d.FieldByName(u"MOS_NOTA"_s).SetAsString(u"S"_s);
        d.FieldByName(u"PRI_ALER"_s).SetAsString(u"1"_s);
    }
    AlertaCambiada();
}

// Throwing here keeps the row from being posted. The checks come before the numbering, so a
// rejected note costs no query and gets no number.
void TFrmNotas::QryGnNotasBeforePost(TDataSet &)
{
    TDataSet &d = *FQryGnNotas;
    if (Limpio(d.FieldByName(u"ALE_NOTA"_s)) == u"S"_s) {
        if (d.FieldByName(u"FEC_ALER"_s).IsNull())
            throw Exception(u"No Existe Fecha de Control Para Cumplimiento de Alerta!!"_s);
        if (Limpio(d.FieldByName(u"PRI_ALER"_s)).isEmpty())
            throw Exception(u"No Existe Prioridad de Alerta!!"_s);
    }
    if (Limpio(d.FieldByName(u"TEM_NOTA"_s)).isEmpty())
        throw Exception(u"No Existe Tema/Objeto de NOTA/ALERTA!!!"_s);
    // Only a note without a number gets one; an edited note keeps its own, on which its files and
    // employees depend.
    if (d.FieldByName(u"RMT_NOTA"_s).IsNull()) {
        FQryTemporal->Close();
        FQryTemporal->SetCommandText(notas::SqlUltimaNota());
        FQryTemporal->Params().ParamByName(u"P_FOR_NOTA"_s).SetAsString(Limpio(d.FieldByName(u"FOR_NOTA"_s)));
        FQryTemporal->Open();
        const TField &ultima = FQryTemporal->FieldByName(u"RMT_NOTA"_s);
        // The next number follows the form's last one: 7 gives 8, while no row or a null gives 1.
        const int siguiente = FQryTemporal->IsEmpty() || ultima.IsNull() ? 1 : ultima.AsInteger() + 1;
        FQryTemporal->Close();
        d.FieldByName(u"RMT_NOTA"_s).SetAsInteger(siguiente);
    }
    // Kept for the file and employee rows, which take their note number from this member.
    FRMT_NOTA = d.FieldByName(u"RMT_NOTA"_s).AsInteger();
}

void TFrmNotas::QryGnNotasAfterPost(TDataSet &)
{
    // The note reaches the server before its mail goes: a refused note sends nothing.
    if (FQryGnNotas->ChangeCount() > 0 && FQryGnNotas->ApplyUpdates(-1) > 0)
        return;
    // Also reached when there were no changes to send. A note the server refuses has already
    // returned, so it neither sets the flag nor reloads the detail.
    gBoModificado = true;
    if (Limpio(FQryGnNotas->FieldByName(u"COR_ALER"_s)) == u"S"_s)
        EnviarCorreo();
    AbrirDetalle();
}

void TFrmNotas::QryGnNotasAfterScroll(TDataSet &)
{
    AbrirDetalle();
    AlertaCambiada();
}

// Reloads files and employees for the current note. A row being inserted or still unnumbered
// counts as no note: the caller's form and number 0 are used instead.
void TFrmNotas::AbrirDetalle()
{
    const bool hayNota = FQryGnNotas->Active() && !FQryGnNotas->IsEmpty() &&
                         FQryGnNotas->State() != TDataSetState::dsInsert &&
                         !FQryGnNotas->FieldByName(u"RMT_NOTA"_s).IsNull();
    const QString forma = hayNota ? Limpio(FQryGnNotas->FieldByName(u"FOR_NOTA"_s)) : FNombreForma;
    const int numero = hayNota ? FQryGnNotas->FieldByName(u"RMT_NOTA"_s).AsInteger() : 0;
    // Set even when there is no note, so a number from the previous row cannot reach new detail
    // rows.
    FRMT_NOTA = numero;

    FQryGnConot->Close();
    // The employees' statement compares FOR_NOTA as stored: on engines that tell case apart an
    // upper-cased name would find nothing for a form such as "FrmFerrox".
    FQryGnConot->Params().ParamByName(u"FOR_NOTA"_s).SetAsString(forma);
    FQryGnConot->Params().ParamByName(u"RMT_NOTA"_s).SetAsInteger(numero);
    FQryGnNfile->Close();
    FQryGnNfile->SetCommandText(notas::SqlArchivosNota());
    FQryGnNfile->Params().ParamByName(u"PST_FOR_NOTA"_s).SetAsString(forma.toUpper());
    FQryGnNfile->Params().ParamByName(u"PIN_RMT_NOTA"_s).SetAsInteger(numero);
    // Without a server the parameters are set but both datasets stay closed, so code using them
    // has to check that they are active.
    if (!FServidor)
        return;
    FQryGnConot->Open();
    FQryGnNfile->Open();
}

// The alert controls are usable only while ALE_NOTA is "S". The insert state is tested too,
// because the first note of an empty list is not yet a stored row.
void TFrmNotas::AlertaCambiada()
{
    bool alerta = false;
    if (FQryGnNotas->Active() && (!FQryGnNotas->IsEmpty() || FQryGnNotas->State() == TDataSetState::dsInsert))
        alerta = Limpio(FQryGnNotas->FieldByName(u"ALE_NOTA"_s)) == u"S"_s;
    for (QWidget *control : std::initializer_list<QWidget *>{DBFechaAlerta, DBChckBxCumplida, DBChckBxCorreo,
                                                             CmbBxPrioridad, DBChckBxMostrar})
        FEnlacesNota->SetHabilitado(control, alerta);
}

// Works from the detail inwards: files, employees, then the note. Files need a second
// confirmation, and answering anything but yes to either question leaves all rows in place.
void TFrmNotas::PEliminarNota()
{
    if (!FQryGnNotas->Active() || FQryGnNotas->IsEmpty())
        return;
    if (FUi.MessageDlg(u"Desea Eliminar el Registro?"_s, MsgDlgType::Confirmation, mbYes | mbNo,
                       windowTitle()) != ModalResult::Yes)
        return;
    // Reloaded so that the test for files and the deleting loops below work on the selected note's
    // rows as they stand now.
    AbrirDetalle();
    if (!FQryGnNfile->IsEmpty()) {
        if (FUi.MessageDlg(u"La nota seleccionada contiene archivos asociados que serán eliminados.\r\nDesea "
                           "continuar?"_s,
                           MsgDlgType::Confirmation, mbYes | mbNo, windowTitle()) != ModalResult::Yes)
            return;
        // Each deletion shortens the list, so the loop returns to the first row until none is left
        // instead of stepping forward.
        while (!FQryGnNfile->IsEmpty()) {
            FQryGnNfile->First();
            FQryGnNfile->Delete();
        }
        // The file deletions are sent before employees and note are touched. ApplyUpdates returns
        // the number of errors, and one is enough to stop here with the note kept.
        if (FQryGnNfile->ApplyUpdates(-1) > 0)
            throw EDatabaseError(
                u"No se eliminaron los archivos de la nota; la nota se conserva. Intente de nuevo."_s);
    }
    // The employees go with their note, so a later note of the same number starts without them.
    FQryGnConot->DisableControls();
    while (!FQryGnConot->IsEmpty()) {
        FQryGnConot->First();
        FQryGnConot->Delete();
    }
    FQryGnConot->EnableControls();
    FQryGnNotas->Delete();
    gBoModificado = true;
    // The current row is now another note or none, so the detail has to follow it.
    AbrirDetalle();
}

// --- Files ---------------------------------------------------------------------------------

void TFrmNotas::QryGnNfileNewRecord(TDataSet &)
{
    TDataSet &d = *FQryGnNfile;
    d.FieldByName(u"FOR_NOTA"_s).SetAsString(FormaActual());
    d.FieldByName(u"RMT_NOTA"_s).SetAsInteger(FRMT_NOTA);
    d.FieldByName(u"ACT_USUA"_s).SetAsString(FUsuario);
    d.FieldByName(u"ACT_HORA"_s).SetAsDateTime(FechaServidor());
    d.FieldByName(u"ACT_ESTA"_s).SetAsString(u"A"_s);
}

void TFrmNotas::QryGnNfileAfterEdit(TDataSet &)
{
    FQryGnNfile->FieldByName(u"ACT_USUA"_s).SetAsString(FUsuario);
    FQryGnNfile->FieldByName(u"ACT_HORA"_s).SetAsDateTime(FechaServidor());
}

// Reading the detail back replaces the local rows with those the server holds.
void TFrmNotas::QryGnNfileAfterPost(TDataSet &)
{
    FQryGnNfile->ApplyUpdates(-1);
    AbrirDetalle();
}

// Puts the first chosen file's path in the current row. An empty list is accepted only while a row
// is being inserted, since there is then a row to write to.
void TFrmNotas::BtnRutaClick()
{
    runGuarded([&] {
        if (!FQryGnNfile->Active() ||
            (FQryGnNfile->IsEmpty() && FQryGnNfile->State() != TDataSetState::dsInsert))
            return;
        try {
            FileDialogOptions opciones;
            opciones.Title = u"Archivo a Adicionar"_s;
            const QString actual = Limpio(FQryGnNfile->FieldByName(u"RUT_FILE"_s));
            // The dialog opens in the folder of the stored path: "C:/docs/a.pdf" starts in
            // "C:/docs".
            opciones.InitialDir = actual.isEmpty() ? QString() : QFileInfo(actual).absolutePath();
            opciones.FileName = actual;
            const std::optional<QStringList> elegidos = FUi.OpenFiles(opciones);
            // Cancelling returns before Edit, so the row is neither put in edit mode nor stamped
            // as changed.
            if (!elegidos || elegidos->isEmpty())
                return;
            FQryGnNfile->Edit();
            FQryGnNfile->FieldByName(u"RUT_FILE"_s).SetAsString(elegidos->first().trimmed());
        } catch (...) {
            FUi.MessageDlg(u"Error al Eliminar la Especificación del Archivo: "_s +
                               MessageOf(std::current_exception()),
                           MsgDlgType::Error, mbOK, kTituloNotas);
        }
    });
}

void TFrmNotas::BtnAbrirClick()
{
    if (!FQryGnNfile->Active() || FQryGnNfile->IsEmpty())
        return;
    const QString ruta = Limpio(FQryGnNfile->FieldByName(u"RUT_FILE"_s));
    // The tests run in order and stop at the first failure; the last one is the opening itself. An
    // empty text at the end therefore means the document was opened, and one message serves all
    // the failures.
    QString falla;
    if (ruta.isEmpty())
        falla = u"la fila no tiene ruta de archivo."_s;
    else if (!QFileInfo::exists(ruta))
        falla =
            u"el archivo \"%1\" ya no existe. Corrija la ruta con el botón \"...\" o elimine la fila."_s.arg(
                ruta);
    else if (!FUi.OpenDocument(ruta))
        falla = u"ninguna aplicación del escritorio abre \"%1\"."_s.arg(ruta);
    if (!falla.isEmpty())
        FUi.MessageDlg(u"Error al Abrir el Archivo: "_s + falla, MsgDlgType::Error, mbOK, kTituloNotas);
}

// --- Employees -----------------------------------------------------------------------------

void TFrmNotas::QryGnConotNewRecord(TDataSet &)
{
    // COD_EMPR is left unset here; CodEmplChange fills it once the employee's code is typed.
    TDataSet &d = *FQryGnConot;
    d.FieldByName(u"FOR_NOTA"_s).SetAsString(FormaActual());
    d.FieldByName(u"ACT_USUA"_s).SetAsString(FUsuario);
    d.FieldByName(u"ACT_ESTA"_s).SetAsString(u"A"_s);
    d.FieldByName(u"ACT_HORA"_s).SetAsDateTime(FechaServidor());
    d.FieldByName(u"RMT_NOTA"_s).SetAsInteger(FRMT_NOTA);
}

// Looks a name up once per company and employee and then answers from FNombresEmpleados. A name
// that was not found is remembered as empty, so it is not queried again either.
QString TFrmNotas::NombreEmpleado(int empresa, double empleado)
{
    // Format 'f' with no decimals keeps long codes out of exponent form: company 1 and employee
    // 1234567890 give "1/1234567890". CodEmplChange builds the same key, and both must change
    // together.
    const QString clave = u"%1/%2"_s.arg(empresa).arg(empleado, 0, 'f', 0);
    const auto it = FNombresEmpleados.constFind(clave);
    if (it != FNombresEmpleados.constEnd())
        return *it;
    QString nombre;
    FQryBiEmple->Close();
    FQryBiEmple->SetCommandText(notas::SqlValidarEmpleado());
    FQryBiEmple->Params().ParamByName(u"P_COD_EMPL"_s).SetAsFloat(empleado);
    FQryBiEmple->Open();
    // The query takes only the employee's code, so rows of several companies can come back; the
    // company is matched here.
    for (FQryBiEmple->First(); !FQryBiEmple->Eof(); FQryBiEmple->Next())
        if (FQryBiEmple->FieldByName(u"COD_EMPR"_s).AsInteger() == empresa) {
            nombre = Limpio(FQryBiEmple->FieldByName(u"APE_EMPL"_s)) + u" "_s +
                     Limpio(FQryBiEmple->FieldByName(u"NOM_EMPL"_s));
            break;
        }
    FQryBiEmple->Close();
    FNombresEmpleados.insert(clave, nombre);
    return nombre;
}

// Finds the company for a typed employee code, taking the first row whose IND_ACTI is "A". When a
// new row finds none, COD_EMPR stays null and QryGnConotBeforePost refuses it.
void TFrmNotas::CodEmplChange(TField &field)
{
    if (field.IsNull())
        return;
    FQryValidar->Close();
    FQryValidar->Params().ParamByName(u"P_COD_EMPL"_s).SetAsFloat(field.AsFloat());
    FQryValidar->Open();
    for (FQryValidar->First(); !FQryValidar->Eof(); FQryValidar->Next()) {
        if (Limpio(FQryValidar->FieldByName(u"IND_ACTI"_s)) != u"A"_s)
            continue;
        const int empresa = FQryValidar->FieldByName(u"COD_EMPR"_s).AsInteger();
        const QString nombre = Limpio(FQryValidar->FieldByName(u"APE_EMPL"_s)) + u" "_s +
                               Limpio(FQryValidar->FieldByName(u"NOM_EMPL"_s));
        // Stored before the row is shown, so the calculated name needs no second query, and a
        // remembered empty name is replaced.
        FNombresEmpleados.insert(u"%1/%2"_s.arg(empresa).arg(field.AsFloat(), 0, 'f', 0), nombre);
        FQryGnConot->FieldByName(u"COD_EMPR"_s).SetValue(FQryValidar->FieldByName(u"COD_EMPR"_s).Value());
        break;
    }
    FQryValidar->Close();
}

void TFrmNotas::QryGnConotBeforePost(TDataSet &)
{
    if (FQryGnConot->FieldByName(u"COD_EMPR"_s).IsNull())
        throw Exception(
            u"El empleado %1 no tiene un contrato activo: escriba la identificación de un empleado "
            "con contrato."_s.arg(FQryGnConot->FieldByName(u"COD_EMPL"_s).AsString()));
}

// Calculated for each row shown, which is why the names are cached. Without a server or a code it
// leaves the name unset instead of running a query.
void TFrmNotas::QryGnConotCalcFields(TDataSet &)
{
    TDataSet &d = *FQryGnConot;
    if (!FServidor || d.FieldByName(u"COD_EMPL"_s).IsNull())
        return;
    d.FieldByName(u"DtfNmbEmpleado"_s)
        .SetAsString(
            NombreEmpleado(d.FieldByName(u"COD_EMPR"_s).AsInteger(), d.FieldByName(u"COD_EMPL"_s).AsFloat()));
}

void TFrmNotas::QryGnConotAfterPost(TDataSet &)
{
    FQryGnConot->ApplyUpdates(-1);
    // Runs after the changes are sent, as it closes and reopens this same dataset.
    AbrirDetalle();
}

} // namespace kferrox
