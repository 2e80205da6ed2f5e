#include "servers/docstore/DocStoreService.h"

#include "docstore/MTOMOperations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

// A header block or request value that is not what the contract says.
class EBadRequest : public std::runtime_error {
public:
    explicit EBadRequest(const QString &text, int code = CodeBadRequest)
        : std::runtime_error(text.toStdString()), Text(text), Code(code)
    {
    }
    QString Text;
    int Code;
};

// Adds advice to the store's own message when the system error is ENOSPC, the one failure here
// that the reader can cure by freeing space.
QString StoreFailureText(const EStoreError &error)
{
    QString text = u"El almacén de documentos falló: %1"_s.arg(QString::fromUtf8(error.what()));
    if (error.SystemError() == ENOSPC)
        text += u". El disco del almacén está lleno: libere espacio en él (o elimine archivos que ya no "
                u"necesite) y repita la operación"_s;
    return text;
}

// The action pattern with its placeholder cut out. The rest works as a prefix as long as the
// placeholder stands at the end of the pattern.
QString ActionPrefix()
{
    return MTOMActionPattern.toString().remove(u"%operationName%"_s);
}

// These operations are recognised so that they get CodeNoSigningProvider, an ordinary outcome, and
// not the fault given to an operation that is not implemented.
bool IsSigningOperation(const QString &name)
{
    return name == u"GetSecureDocumentVarenta" || name == u"GetSignerFromWebServer" ||
           name == u"TaskAfterSignOnProvider" || name == u"CreateSecureTemplateVarenta";
}

} // namespace

// The state of one request while Handle runs. The three pointers borrow objects that live in
// Handle or in its caller, so a Context must not be kept after the call.
struct DocStoreService::Context {
    const TMTOMOperation *Operation = nullptr;
    const SoapMessage *Message = nullptr;
    RequestReceiver *Receiver = nullptr;
    DocStoreReply Reply;

    // Only a missing header is refused here. Whether an empty text is acceptable is left to the
    // caller: Upload, for instance, takes an empty GUID as a request for a new one.
    QString Text(const char16_t *block) const
    {
        const SoapNode *node = Message->Header(MTOMNs::Service, block);
        if (!node)
            throw EBadRequest(u"Falta el encabezado %1 en la solicitud %2"_s.arg(QString::fromUtf16(block),
                                                                                 Operation->Name));
        return node->Text();
    }
    // Parses a header as a whole number and holds it to low..high, both included. Spaces around it
    // are ignored: " 7 " gives 7, while "7a", an empty text or a number beyond 64 bits is refused.
    // The error quotes at most 40 characters, so a huge header does not come back whole.
    qint64 Number(const char16_t *block, qint64 low, qint64 high) const
    {
        const QString text = Text(block).trimmed();
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        if (!ok || value < low || value > high)
            throw EBadRequest(u"El encabezado %1 debe ser un número entero entre %2 y %3, y trae \"%4\""_s
                                  .arg(QString::fromUtf16(block))
                                  .arg(low)
                                  .arg(high)
                                  .arg(text.left(40)));
        return value;
    }
    // The range check has already run, so the cast to 32 bits loses nothing.
    qint32 Int(const char16_t *block) const { return qint32(Number(block, INT32_MIN, INT32_MAX)); }
    // A text no longer than its column holds.
    QString Text(const char16_t *block, qsizetype maxLength) const
    {
        // The length is counted in UTF-16 units, so a character outside the basic plane counts as
        // two.
        QString text = Text(block);
        if (text.size() > maxLength)
            throw EBadRequest(u"El encabezado %1 admite como mucho %2 caracteres y trae %3: acórtelo"_s
                                  .arg(QString::fromUtf16(block))
                                  .arg(maxLength)
                                  .arg(text.size()));
        return text;
    }
    // Builds the log summary from parts separated by one space, in the order in which the
    // operation learns them. What was noted before a failure therefore stays in front of its
    // outcome.
    void Note(const QString &part)
    {
        if (!Reply.Summary.isEmpty())
            Reply.Summary += u' ';
        Reply.Summary += part;
    }
};

DocStoreService::DocStoreService(DocumentStore &store, qint64 maxSize, bool multipart)
    : FStore(store), FMaxSize(maxSize), FMultipart(multipart)
{
}

// The receiver is given the store's own temporary folder. It sits under the same data folder as
// the final files, which lets the store move an upload into place with a rename.
std::unique_ptr<RequestReceiver> DocStoreService::NewReceiver() const
{
    return std::make_unique<RequestReceiver>(FStore.TempDir(), FMaxSize);
}

// Starts from an empty reply, so the operation name and the notes gathered in a Context are not
// carried over.
DocStoreReply DocStoreService::Fault(const QString &code, const QString &text) const
{
    DocStoreReply reply;
    reply.Answer = MakeSoapFaultAnswer(code, text, FMultipart);
    reply.Summary = u"fallo %1: %2"_s.arg(code, text);
    return reply;
}

// Writes the code and text as the operation's result element and makes it the answer. The text
// reaches the log only for a code other than CodeOk: after a successful List it is the whole JSON
// listing.
void DocStoreService::Outcome(Context &context, int code, const QString &text) const
{
    T_SALIDA2 outcome;
    outcome.SetCODIGO_SALIDA(code);
    outcome.SetDESCRIPCION_SALIDA(text);
    SoapEnvelope envelope;
    envelope.AddBody(WriteMTOMOutcome(*context.Operation, outcome));
    context.Reply.Answer = MakeSoapAnswer(envelope, FMultipart);
    context.Note(u"-> %1"_s.arg(code));
    if (code != CodeOk)
        context.Note(text);
}

DocStoreReply DocStoreService::Handle(const QByteArray &soapAction, RequestReceiver &receiver)
{
    SoapMessage message;
    try {
        message = receiver.Finish();
    } catch (const ESOAPMessageError &error) {
        return Fault(u"Client"_s, error.Message());
    } catch (const EStoreError &error) {
        return Fault(u"Server"_s,
                     u"El almacén no pudo recibir el archivo: %1"_s.arg(QString::fromUtf8(error.what())));
    }
    const SoapNode *wrapper = message.BodyElement();
    // The operation is named by the SOAPAction; a client that sends none is read by its body.
    QString name = OperationFromSoapAction(soapAction, ActionPrefix());
    if (name.isEmpty() && soapAction.trimmed().size() <= 2 && wrapper &&
        wrapper->Namespace == MTOMNs::Service)
        name = wrapper->Name;
    const TMTOMOperation *operation = FindMTOMOperation(name);
    if (!operation)
        return Fault(u"Client"_s, u"La acción SOAP \"%1\" no corresponde a ninguna operación de %2"_s.arg(
                                      QString::fromUtf8(soapAction), MTOMInterfaceName));
    if (!wrapper || !wrapper->Is(MTOMNs::Service, operation->RequestElement()))
        return Fault(u"Client"_s,
                     u"La solicitud %1 debe llevar en el Body el elemento %2 del espacio de nombres %3"_s.arg(
                         operation->Name, operation->RequestElement(), MTOMNs::Service));

    Context context;
    context.Operation = operation;
    context.Message = &message;
    context.Receiver = &receiver;
    context.Reply.Operation = operation->Name;
    try {
        CheckTicket(context);
        if (operation->Name == u"IsServiceOnline")
            Online(context);
        else if (operation->Name == u"LoadFileOnNativeStorageVarenta")
            Upload(context, false);
        else if (operation->Name == u"MigrateFileOnNativeStorage")
            Upload(context, true);
        else if (operation->Name == u"ViewListOfAttachments")
            List(context);
        else if (operation->Name == u"GetFileFromNativeStorage")
            GetFile(context);
        else if (operation->Name == u"DropFileOnNativeStorage")
            Drop(context, false);
        else if (operation->Name == u"DropAllFilesOnNativeStorage")
            Drop(context, true);
        else if (IsSigningOperation(operation->Name))
            Outcome(
                context, CodeNoSigningProvider,
                u"Este almacén de documentos no tiene un proveedor de firma electrónica: la operación %1 no "
                u"está disponible"_s.arg(operation->Name));
        else
            return Fault(
                u"Client"_s,
                u"La operación %1 no está implementada en este almacén de documentos"_s.arg(operation->Name));
    } catch (const EBadRequest &error) {
        if (operation->ResultKind == TWireKind::Bytes)
            return Fault(u"Client"_s, error.Text);
        Outcome(context, error.Code, error.Text);
    } catch (const EStoreError &error) {
        const QString text = StoreFailureText(error);
        if (operation->ResultKind == TWireKind::Bytes)
            return Fault(u"Server"_s, text);
        Outcome(context, CodeStoreFailure, text);
    }
    context.Reply.Operation = operation->Name;
    return std::move(context.Reply);
}

void DocStoreService::Online(Context &context) const
{
    // A load balancer takes a store out on anything but 0: one that lost what it depends on
    // could only fail the uploads it is sent.
    const QString why = FStore.Unavailable();
    if (why.isEmpty())
        Outcome(context, CodeOk, u"Servicio de documentos disponible"_s);
    else
        Outcome(context, CodeStoreFailure, why);
}

void DocStoreService::CheckTicket(const Context &context) const
{
    // Only what names a company's attachments: the availability check and the signing
    // operations (answered without a provider) name none.
    const QString &name = context.Operation->Name;
    if (!FTicketKey || name == u"IsServiceOnline" || IsSigningOperation(name) ||
        !context.Message->Header(MTOMNs::Service, u"EMPRESA"))
        return;
    const qint32 empresa = context.Int(u"EMPRESA");
    const SoapNode *ticket = context.Message->Header(MTOMNs::Service, u"TICKET");
    const QString why = ticket ? FTicketKey->Check(ticket->Text(), empresa, servers::UnixSeconds())
                               : u"la solicitud no lo trae"_s;
    if (!why.isEmpty())
        throw EBadRequest(u"Este almacén de documentos atiende la empresa %1 solo con un tiquete vigente del "
                          u"servidor de aplicaciones, y %2."_s.arg(empresa)
                              .arg(why),
                          CodeNoTicket);
}

namespace {
// Gives each GUID a single spelling, in lower case and without braces:
// "{0A1B2C3D-1111-2222-3333-444455556666}" becomes "0a1b2c3d-1111-2222-3333-444455556666". The
// store compares GUIDs as text and names folders after them, so two spellings would otherwise
// count as two attachments.
QString CanonicalGuid(const QString &text)
{
    const QUuid uuid = QUuid::fromString(text.trimmed());
    if (uuid.isNull())
        throw EBadRequest(u"El GUID \"%1\" no es un identificador válido"_s.arg(text.left(60)));
    return uuid.toString(QUuid::WithoutBraces);
}
} // namespace

void DocStoreService::Upload(Context &context, bool migrate) const
{
    StoredFile file;
    file.Empresa = context.Int(u"EMPRESA");
    file.Tabla = context.Text(u"TABLA", StoredFileLimits::Tabla);
    file.Programa = context.Text(u"PROGRAMA", StoredFileLimits::Programa);
    file.Llave = context.Text(u"LLAVE", StoredFileLimits::Llave);
    file.Archivo = context.Text(u"FILE", StoredFileLimits::Archivo);
    file.Tipo = context.Int(u"TIPO");
    const QString guid = context.Text(u"GUID").trimmed();
    context.Note(u"EMPRESA=%1 TABLA=%2 TIPO=%3"_s.arg(file.Empresa).arg(file.Tabla).arg(file.Tipo));

    RequestReceiver &receiver = *context.Receiver;
    if (receiver.PayloadTooLarge()) {
        context.Note(u"bytes>%1"_s.arg(FMaxSize));
        return Outcome(
            context, CodeTooLarge,
            u"El archivo %1 supera el tamaño máximo que admite el almacén (%2 bytes)"_s.arg(file.Archivo)
                .arg(FMaxSize));
    }
    if (receiver.StoreFailure())
        std::rethrow_exception(receiver.StoreFailure());
    if (!receiver.HasPayload())
        throw EBadRequest(u"La solicitud no trae el contenido del archivo (P_ObjectFileSOAP)"_s);
    if (migrate && guid.isEmpty())
        throw EBadRequest(u"Para migrar un archivo indique en GUID el identificador que conserva"_s);
    // A GUID made here names no attachment yet: nothing to look up.
    const auto origin = guid.isEmpty() ? GuidOrigin::Generated : GuidOrigin::Given;
    file.Guid = guid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : CanonicalGuid(guid);
    if (origin == GuidOrigin::Given &&
        FStore.OwnerOf(file.Guid, file.Empresa) == DocumentStore::GuidOwner::OtherCompany)
        throw EBadRequest(u"El GUID %1 pertenece a un anexo de otra empresa"_s.arg(file.Guid));
    file.Size = receiver.PayloadSize();
    file.Sha256 = receiver.PayloadSha256();
    const StoredFile stored = FStore.Store(file, receiver.TakePayloadFile(), origin);
    context.Note(u"GUID=%1 KEY=%2 CURRENT=%3 bytes=%4"_s.arg(stored.Guid)
                     .arg(stored.Key)
                     .arg(stored.Current)
                     .arg(stored.Size));
    Outcome(context, CodeOk, stored.Guid);
}

// Returns the listing as compact JSON inside the outcome's text, one object per file in ascending
// CURRENT order.
void DocStoreService::List(Context &context) const
{
    const qint32 empresa = context.Int(u"EMPRESA");
    const QString guid = CanonicalGuid(context.Text(u"GUID"));
    context.Note(u"EMPRESA=%1 GUID=%2"_s.arg(empresa).arg(guid));
    const QList<StoredFile> files = FStore.FilesOf(empresa, guid);
    // An unknown GUID, a GUID of another company and an attachment without files all give this
    // same answer.
    if (files.isEmpty())
        return Outcome(context, CodeNotFound,
                       u"La empresa %1 no tiene anexos con el GUID %2"_s.arg(empresa).arg(guid));
    QJsonArray list;
    for (const StoredFile &file : files) {
        // The path on disk is left out: clients ask for a file by its KEY and CURRENT.
        list.append(QJsonObject{{u"KEY"_s, file.Key},
                                {u"CURRENT"_s, file.Current},
                                {u"FILE"_s, file.Archivo},
                                {u"TABLA"_s, file.Tabla},
                                {u"PROGRAMA"_s, file.Programa},
                                {u"TIPO"_s, file.Tipo},
                                {u"SIZE"_s, file.Size},
                                {u"SHA256"_s, file.Sha256},
                                {u"FECHA"_s, file.Stored.toString(Qt::ISODate)}});
    }
    Outcome(context, CodeOk, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

void DocStoreService::GetFile(Context &context) const
{
    const qint32 empresa = context.Int(u"EMPRESA");
    const qint32 key = context.Int(u"KEY");
    const qint64 current = context.Number(u"CURRENT", 0, UINT32_MAX);
    context.Note(u"EMPRESA=%1 KEY=%2 CURRENT=%3"_s.arg(empresa).arg(key).arg(current));
    StoredFile file;
    if (!FStore.Find(empresa, key, current, file)) {
        context.Reply =
            Fault(u"Client"_s,
                  u"La empresa %1 no tiene el archivo %2 del anexo %3"_s.arg(empresa).arg(current).arg(key));
        return;
    }
    // The bytes go out from where the store keeps them, encoded while they are sent.
    const StoredBytes bytes = FStore.Read(file);
    SoapEnvelope envelope;
    envelope.AddBody(WriteMTOMBytes(*context.Operation, bytes.Data));
    context.Reply.Answer = MakeSoapAnswer(envelope, FMultipart);
    context.Reply.KeepAlive = bytes.Owner;
    context.Note(u"bytes=%1"_s.arg(bytes.Data.size()));
}

// CURRENT is read and checked in both modes, so a request to drop all files must carry a valid one
// even though its value is then ignored.
void DocStoreService::Drop(Context &context, bool all) const
{
    const qint32 empresa = context.Int(u"EMPRESA");
    const qint32 key = context.Int(u"KEY");
    const qint64 current = context.Number(u"CURRENT", 0, UINT32_MAX);
    context.Note(u"EMPRESA=%1 KEY=%2 CURRENT=%3"_s.arg(empresa).arg(key).arg(current));
    if (all) {
        const int count = FStore.DropAll(empresa, key);
        // A negative count means that the company has no such attachment. Zero is a success: the
        // attachment was there but its files had already been dropped one by one.
        if (count < 0)
            return Outcome(context, CodeNotFound,
                           u"La empresa %1 no tiene el anexo %2"_s.arg(empresa).arg(key));
        return Outcome(context, CodeOk, u"Se eliminaron %1 archivos del anexo %2"_s.arg(count).arg(key));
    }
    // For reading, 0 stands for the latest file. A deletion has to name its file, so that an
    // upload arriving just before cannot change which one goes.
    if (current == 0)
        throw EBadRequest(u"Indique en CURRENT el número del archivo que desea eliminar"_s);
    if (!FStore.Drop(empresa, key, current))
        return Outcome(
            context, CodeNotFound,
            u"La empresa %1 no tiene el archivo %2 del anexo %3"_s.arg(empresa).arg(current).arg(key));
    Outcome(context, CodeOk, u"Se eliminó el archivo %1 del anexo %2"_s.arg(current).arg(key));
}

} // namespace kferrox
