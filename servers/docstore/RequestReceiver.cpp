#include "servers/docstore/RequestReceiver.h"

#include "core/ContentHash.h"

#include "docstore/WireTypes.h"
#include "servers/docstore/FileStore.h"
#include "soap/SoapNamespaces.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {
constexpr qint64 kSyncedOnArrival = 8 << 20;
} // namespace

RequestReceiver::RequestReceiver(QString tempDir, qint64 maxSize)
    : FTempDir(std::move(tempDir)), FMaxSize(maxSize)
{
    // Everything but the file's content is a handful of small header values: a request that
    // would grow the parsed message beyond this is refused instead of held.
    FReader.SetKeptLimit(8 << 20);
    FReader.SetTextSinkChooser([this](const SoapNode &element, const QList<const SoapNode *> &ancestors) {
        // Envelope / Body / operation / P_ObjectFileSOAP, sent with content (not nil).
        if (ancestors.size() != 3 || !element.Is(MTOMNs::Service, u"P_ObjectFileSOAP") || element.IsNil() ||
            FHasPayload)
            return SoapTextSink();
        return OpenPayload();
    });
}

RequestReceiver::~RequestReceiver()
{
    DiscardPayload();
}

SoapTextSink RequestReceiver::OpenPayload()
{
    FHasPayload = true;
    QByteArray pattern = QFile::encodeName(FTempDir + u"/upload-XXXXXX"_s);
    FFd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (FFd < 0)
        Failed("no se pudo crear el archivo temporal", errno);
    else
        FPath = QFile::decodeName(pattern);
    FDigest = std::make_unique<ContentHash>();
    FDecoder = std::make_unique<Base64Decoder>([this](QByteArrayView bytes) { WritePayload(bytes); });
    return [this](QByteArrayView text) {
        if (!FTooLarge && !FFailure)
            FDecoder->Feed(text);
    };
}

void RequestReceiver::WritePayload(QByteArrayView bytes)
{
    if (FFailure)
        return;
    FSize += bytes.size();
    if (FSize > FMaxSize) {
        // Keep reading the request to answer it, but store nothing more.
        FTooLarge = true;
        DiscardPayload();
        return;
    }
    FDigest->AddData(bytes.data(), bytes.size());
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(FFd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Failed("no se pudo escribir el archivo temporal", errno);
        }
        data += written;
        left -= written;
    }
}

void RequestReceiver::Failed(const char *what, int error)
{
    // The first failure is the cause; what follows from it must not replace it.
    if (FFailure)
        return DiscardPayload();
    // The rest of the request is still read, so that the operation answers with its outcome.
    try {
        ThrowSystemError(what, error);
    } catch (const EStoreError &) {
        FFailure = std::current_exception();
    }
    DiscardPayload(); // a full disk gets its space back at once
}

void RequestReceiver::DiscardPayload()
{
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    if (!FPath.isEmpty()) {
        QFile::remove(FPath);
        FPath.clear();
    }
}

void RequestReceiver::AddData(const char *data, size_t size)
{
    FReceived += qint64(size);
    FReader.AddData(QByteArrayView(data, qsizetype(size)));
}

SoapMessage RequestReceiver::Finish()
{
    SoapMessage message = FReader.Finish();
    if (FHasPayload && !FTooLarge && !FFailure) {
        FDecoder->Finish();
        // The last block may have failed to be written (a full disk): the descriptor is gone
        // already and its cause is kept.
        if (FFailure)
            return message;
        if (FSize > FMaxSize) {
            FTooLarge = true;
            DiscardPayload();
            return message;
        }
        // The store syncs the file with its folder before it answers (FileStore::Store). A large
        // file is synced here already, so its writeback never holds up the others' commit; a
        // small one only starts its writeback, and its sync joins the folder's in one flush.
        int error = 0;
        if (FSize <= kSyncedOnArrival)
            ::sync_file_range(FFd, 0, 0, SYNC_FILE_RANGE_WRITE); // a hint: the store's sync decides
        else if (::fsync(FFd) != 0)
            error = errno;
        if (::close(FFd) != 0 && error == 0)
            error = errno;
        FFd = -1;
        if (error != 0) {
            Failed("no se pudo asegurar el archivo en disco", error);
            return message;
        }
        FSha256 = FDigest->HexResult();
    }
    return message;
}

QString RequestReceiver::TakePayloadFile()
{
    QString path = FPath;
    FPath.clear();
    return path;
}

} // namespace kferrox
