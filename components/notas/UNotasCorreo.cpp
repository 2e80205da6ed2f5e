// The notes window's e-mail of a saved note and its print command.
#include "components/notas/CorreoNota.h"
#include "components/notas/ImprimirNota.h"
#include "components/notas/NotasSql.h"
#include "components/notas/SmtpEnvio.h"
#include "components/notas/UNotas.h"
#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"

#include <QComboBox>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// TEM_NOTA and DES_NOT1 to DES_NOT5 are fixed-length fields, so padding has to come off before the
// text goes into the message.
QString Limpio(const TField &field)
{
    return field.AsString().trimmed();
}

} // namespace

// Composes the mail from the current record of FQryGnNotas and the rows of FQryGnNfile.
// FQryTemporal serves two lookups, sender and then recipient, so each result is copied out before
// the dataset is closed and given its next command.
void TFrmNotas::EnviarCorreo()
{
    const notas::TConfigCorreo config = notas::TConfigCorreo::Leer(notas::TConfigCorreo::ArchivoTextos());

    FQryTemporal->Close();
    FQryTemporal->SetCommandText(notas::SqlBuzonRemitente());
    FQryTemporal->Params().ParamByName(u"P_COD_USUA"_s).SetAsString(FUsuario);
    FQryTemporal->Open();
    notas::TCredencialSmtp credencial;
    QString nombre;
    if (!FQryTemporal->IsEmpty()) {
        nombre = Limpio(FQryTemporal->FieldByName(u"NOM_USUA"_s));
        credencial.Usuario = Limpio(FQryTemporal->FieldByName(u"USU_MBOX"_s));
        credencial.Clave = Limpio(FQryTemporal->FieldByName(u"PAS_MBOX"_s));
    }
    FQryTemporal->Close();
    // Only a mailbox with neither account nor password ends the method, and it does so without a
    // message. With one of the two present the mail is still attempted.
    if (credencial.Usuario.isEmpty() && credencial.Clave.isEmpty())
        return;

    try {
        const TDataSet &nota = *FQryGnNotas;
        notas::TNotaCorreo contenido;
        contenido.Tema = Limpio(nota.FieldByName(u"TEM_NOTA"_s));
        // A null alert date leaves FechaAlerta as constructed instead of converting a date that is
        // not there.
        if (!nota.FieldByName(u"FEC_ALER"_s).IsNull())
            contenido.FechaAlerta = DateTimeToStr(nota.FieldByName(u"FEC_ALER"_s).AsDateTime());
        if (CmbBxPrioridad->currentIndex() >= 0)
            contenido.Prioridad = CmbBxPrioridad->currentText();
        // Blank lines are added too, so Lineas has five entries and each keeps its position.
        for (int i = 1; i <= 5; ++i)
            contenido.Lineas << Limpio(nota.FieldByName(u"DES_NOT%1"_s.arg(i)));
        contenido.Texto = nota.FieldByName(u"LIT_NOTA"_s).AsString();
        // This moves the cursor of the dataset itself, which ends on its last row. Each entry
        // holds the path first and the description second.
        for (FQryGnNfile->First(); !FQryGnNfile->Eof(); FQryGnNfile->Next())
            contenido.Archivos.append({Limpio(FQryGnNfile->FieldByName(u"RUT_FILE"_s)),
                                       Limpio(FQryGnNfile->FieldByName(u"DES_FILE"_s))});

        notas::TMensajeCorreo mensaje;
        mensaje.Asunto = contenido.Tema;
        mensaje.RemitenteCuenta = credencial.Usuario;
        mensaje.RemitenteNombre = nombre;
        mensaje.Cuerpo = notas::CuerpoNota(contenido);
        mensaje.Adjuntos = contenido.Archivos;

        FQryTemporal->SetCommandText(notas::SqlBuzonDestinatario());
        FQryTemporal->Params()
            .ParamByName(u"P_COD_USUA"_s)
            .SetAsString(Limpio(nota.FieldByName(u"USU_ALTE"_s)));
        FQryTemporal->Open();
        // With no mailbox row Destinatario stays as constructed, and EnviarSmtp is called all the
        // same.
        if (!FQryTemporal->IsEmpty())
            mensaje.Destinatario = Limpio(FQryTemporal->FieldByName(u"USU_MBOX"_s));
        FQryTemporal->Close();

        const notas::TResultadoEnvio resultado = notas::EnviarSmtp(config, credencial, mensaje);
        // A failed send comes back as a stage in the result, not as an exception. Any stage other
        // than Conexion or Envio shows nothing.
        if (resultado.Etapa == notas::TResultadoEnvio::TEtapa::Conexion)
            FUi.MessageDlg(
                u"Imposible conectar con el servidor \"%1\"\r%2"_s.arg(config.Servidor, resultado.Mensaje),
                MsgDlgType::Error, mbOK, windowTitle());
        else if (resultado.Etapa == notas::TResultadoEnvio::TEtapa::Envio)
            FUi.MessageDlg(u"Error enviando correo electrónico. \r\n"_s + resultado.Clase + u": "_s +
                               resultado.Mensaje,
                           MsgDlgType::Error, mbOK, windowTitle());
    } catch (...) {
        // The note is saved whatever happens to its mail.
        QString texto = MessageOf(std::current_exception());
        // The test for an empty password is needed because QString::replace with an empty search
        // text would insert the asterisks around every character.
        if (!credencial.Clave.isEmpty())
            texto.replace(credencial.Clave, u"********"_s);
        FUi.ShowMessage(texto);
    }
}

void TFrmNotas::SpdBttnImprimirClick()
{
    runGuarded([&] {
        TNotaAImprimir nota;
        nota.Usuario = FUsuario;
        nota.Forma = FNombreForma;
        nota.Campo = FNombreCampo;
        nota.Tema = FTemaCampo;
        nota.Alias = FAliasName;
        nota.CommandText = FQryGnNotas->CommandText();
        // A closed or empty dataset has no record to read, so the number passed on is 0.
        nota.RmtNota = FQryGnNotas->Active() && !FQryGnNotas->IsEmpty()
                           ? FQryGnNotas->FieldByName(u"RMT_NOTA"_s).AsInteger()
                           : 0;
        ImprimirNota(this, FQryGnNotas->RemoteServer(), nota);
    });
}

} // namespace kferrox
