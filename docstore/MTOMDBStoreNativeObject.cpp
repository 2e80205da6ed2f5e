#include "docstore/MTOMDBStoreNativeObject.h"

#include "soap/HttpTransport.h"
#include "soap/SoapClient.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {
constexpr qint64 kFileBlock = 1024;
// The reference service listens here by default (servers/docstore).
constexpr QStringView kDefaultHost = u"http://localhost:8720";
} // namespace

TMTOMCustomObject::TMTOMCustomObject()
    : FRESULT(std::make_unique<T_SALIDA2>()), FSALIDA(std::make_unique<T_SALIDA>())
{
}

TMTOMCustomObject::~TMTOMCustomObject() = default;

// Sizes the buffer from the length at opening and fills it in blocks: 2500 bytes arrive as reads
// of at most 1024, 1024 and 452. An empty file skips the loop and gives an empty array.
QByteArray TMTOMCustomObject::FileToByteArray(const QString &FileName) const
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(file.errorString());
    const qint64 size = file.size();
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const qint64 count = file.read(bytes.data() + done, qMin(kFileBlock, size - done));
        if (count < 0)
            throw EInOutError(file.errorString());
        if (count == 0)
            break; // the file shrank while being read
        done += count;
    }
    // The buffer starts uninitialized, so after an early end of file the unread tail must be cut
    // off or it would hand random memory to the caller.
    bytes.truncate(done);
    return bytes;
}

void TMTOMCustomObject::ByteArrayToFile(const QByteArray &ByteArray, const QString &FileName) const
{
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(file.errorString());
    if (file.write(ByteArray) != ByteArray.size())
        throw EInOutError(file.errorString());
    // QFile buffers writes, so a full count from write does not prove that the bytes reached the
    // system; flushing brings out errors such as a full disk.
    if (!file.flush())
        throw EInOutError(file.errorString());
    file.close();
    // Closing returns nothing, so a failure there can be seen only through error().
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(file.errorString());
}

TMTOMDBStoreNativeObject::TMTOMDBStoreNativeObject()
    : FKEY(std::make_unique<MTOMHeaders::T_KEY_HEADER_ATACHMENT>()),
      FINFO(std::make_unique<MTOMHeaders::T_KEY_DETAIL_ATACHMENT>()),
      FDATA(std::make_unique<MTOMHeaders::T_KEY_ATACHINFO>()), FTransport(std::make_unique<HttpTransport>())
{
    // Send fetches the description from the registry by interface name, so it has to be registered
    // before the first call.
    RegisterMTOMService();
}

// Defined here because the header only forward-declares HttpTransport, and unique_ptr needs the
// complete type to delete it.
TMTOMDBStoreNativeObject::~TMTOMDBStoreNativeObject() = default;

QString TMTOMDBStoreNativeObject::DefaultURL()
{
    // The path begins with a slash and the host ends without one, so plain joining gives exactly
    // one between them.
    return kDefaultHost.toString() + MTOMServicePath.toString();
}

QString TMTOMDBStoreNativeObject::EndpointURL() const
{
    return URL().isEmpty() ? DefaultURL() : URL();
}

// Lends the live record, still owned by this object; null means that the request carries no header
// blocks.
const MTOMHeaders::TSOAPHeader *TMTOMDBStoreNativeObject::HeaderRecord(TMTOMHeaderKind kind) const
{
    switch (kind) {
    case TMTOMHeaderKind::None:
        return nullptr;
    case TMTOMHeaderKind::KEY:
        return FKEY.get();
    case TMTOMHeaderKind::INFO:
        return FINFO.get();
    case TMTOMHeaderKind::DATA:
        return FDATA.get();
    }
    return nullptr;
}

SoapMessage TMTOMDBStoreNativeObject::Send(const TMTOMOperation &operation, TMTOMHeaderKind header,
                                           const QList<TMTOMValue> &arguments)
{
    const SoapServiceDescription service = SoapRegistry::Find(MTOMInterfaceName.toString());
    SoapEnvelope request;
    if (const MTOMHeaders::TSOAPHeader *record = HeaderRecord(header)) {
        for (SoapElement &block : record->HeaderBlocks())
            request.AddHeader(std::move(block));
        if (!FTICKET.isEmpty())
            request.AddHeader(MTOMHeaders::TicketBlock(FTICKET));
    }
    request.AddBody(WriteMTOMRequest(operation, arguments));
    return InvokeSoap(*FTransport, EndpointURL(), service.SoapAction(operation.Name), request);
}

std::unique_ptr<T_SALIDA> TMTOMDBStoreNativeObject::CallOutcome(const QString &operationName,
                                                                TMTOMHeaderKind header,
                                                                const QList<TMTOMValue> &arguments)
{
    auto outcome = std::make_unique<T_SALIDA>();
    try {
        const TMTOMOperation &operation = MTOMOperation(operationName);
        const SoapMessage response = Send(operation, header, arguments);
        const std::unique_ptr<T_SALIDA2> result = ReadMTOMOutcome(operation, response);
        // Copies the decoded base part into the derived type that callers receive.
        static_cast<T_SALIDA2 &>(*outcome) = *result;
    } catch (const EMTOMResultMissing &) {
        throw; // the one error the callers see: SALIDA keeps its values
    } catch (...) {
        // Starts again from a new object so that nothing half-assigned survives. Code -1 marks a
        // local failure, with the exception's text as description, and callers must test the code
        // because nothing is thrown.
        outcome = std::make_unique<T_SALIDA>();
        outcome->SetCODIGO_SALIDA(-1);
        outcome->SetDESCRIPCION_SALIDA(MessageOf(std::current_exception()));
    }
    // Reached after both success and a caught failure. SALIDA mirrors just these two fields;
    // anything else in the answer is found in the returned object alone.
    SALIDA()->SetCODIGO_SALIDA(outcome->CODIGO_SALIDA());
    SALIDA()->SetDESCRIPCION_SALIDA(outcome->DESCRIPCION_SALIDA());
    return outcome;
}

std::unique_ptr<T_SALIDA> TMTOMDBStoreNativeObject::LoadFileOnNativeStorage(const QByteArray &ByteDyArray)
{
    // The wire name differs from the method name: the operation called LoadFileOnNativeStorage is
    // message style, and WriteMTOMRequest would refuse it.
    return CallOutcome(u"LoadFileOnNativeStorageVarenta"_s, TMTOMHeaderKind::DATA,
                       {TMTOMValue::FromBytes(ByteDyArray)});
}

std::unique_ptr<T_SALIDA> TMTOMDBStoreNativeObject::MigrateFileOnNativeStorage(const QByteArray &ByteDyArray)
{
    return CallOutcome(u"MigrateFileOnNativeStorage"_s, TMTOMHeaderKind::DATA,
                       {TMTOMValue::FromBytes(ByteDyArray)});
}

std::unique_ptr<T_SALIDA> TMTOMDBStoreNativeObject::GetSecureDocumentVarenta(const QByteArray &ByteDyArray)
{
    return CallOutcome(u"GetSecureDocumentVarenta"_s, TMTOMHeaderKind::DATA,
                       {TMTOMValue::FromBytes(ByteDyArray)});
}

std::unique_ptr<T_SALIDA> TMTOMDBStoreNativeObject::ViewListOfAttachments()
{
    return CallOutcome(u"ViewListOfAttachments"_s, TMTOMHeaderKind::KEY);
}

std::unique_ptr<T_SALIDA> TMTOMDBStoreNativeObject::DropFileOnNativeStorage()
{
    return CallOutcome(u"DropFileOnNativeStorage"_s, TMTOMHeaderKind::INFO);
}

std::unique_ptr<T_SALIDA> TMTOMDBStoreNativeObject::DropAllFilesOnNativeStorage()
{
    return CallOutcome(u"DropAllFilesOnNativeStorage"_s, TMTOMHeaderKind::INFO);
}

QByteArray TMTOMDBStoreNativeObject::GetFileFromNativeStorage()
{
    // Cleared before the attempt, so an empty text afterwards means success even when the stored
    // file has no bytes.
    FErrorGetFile.clear();
    try {
        const TMTOMOperation &operation = MTOMOperation(u"GetFileFromNativeStorage"_s);
        return ReadMTOMBytes(operation, Send(operation, TMTOMHeaderKind::INFO, {}));
    } catch (...) {
        // Catches a missing result element too, unlike CallOutcome, which rethrows it.
        FErrorGetFile = MessageOf(std::current_exception());
        return {};
    }
}

std::unique_ptr<T_SALIDA> TMTOMDBStoreNativeObject::IsServiceOnline()
{
    return CallOutcome(u"IsServiceOnline"_s, TMTOMHeaderKind::None);
}

std::unique_ptr<T_SALIDA> TMTOMDBStoreNativeObject::GetSignerFromWebServer()
{
    return CallOutcome(u"GetSignerFromWebServer"_s, TMTOMHeaderKind::None);
}

std::unique_ptr<T_SALIDA> TMTOMDBStoreNativeObject::TaskAfterSignOnProvider()
{
    return CallOutcome(u"TaskAfterSignOnProvider"_s, TMTOMHeaderKind::DATA);
}

std::unique_ptr<T_SALIDA> TMTOMDBStoreNativeObject::CreateTemplateOnProvider()
{
    // The operation that shares this method's name expects a record parameter; this one takes no
    // parameters and relies on the DATA header.
    return CallOutcome(u"CreateSecureTemplateVarenta"_s, TMTOMHeaderKind::DATA);
}

} // namespace kferrox
