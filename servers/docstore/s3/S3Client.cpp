#include "servers/docstore/s3/S3Client.h"

#include "core/ContentHash.h"

#include "servers/docstore/s3/S3Digest.h"
#include "servers/docstore/s3/S3Transport.h"
#include "servers/docstore/s3/S3Xml.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox::s3 {

class S3Client::Handles : public S3Transport {
public:
    using S3Transport::S3Transport;
};

namespace {

// What an S3 error code means to the operator, and what to do.
QString Explanation(const QString &code)
{
    if (code == "NoSuchKey"_L1)
        return u"el objeto no existe."_s;
    if (code == "NoSuchBucket"_L1)
        return u"el bucket no existe: revise --s3-bucket o créelo."_s;
    if (code == "AccessDenied"_L1 || code == "SignatureDoesNotMatch"_L1 || code == "InvalidAccessKeyId"_L1)
        return u"el almacén no acepta las credenciales o no dan acceso: revise las claves del archivo de "
               u"credenciales y la región."_s;
    if (code == "XAmzContentSHA256Mismatch"_L1 || code == "BadDigest"_L1 || code == "InvalidDigest"_L1)
        return u"los bytes que llegaron no son los que se enviaron; no se guardaron."_s;
    if (code == "RequestTimeTooSkewed"_L1)
        return u"el reloj de este equipo y el del almacén no coinciden: ajuste la hora."_s;
    if (code == "EntityTooSmall"_L1)
        return u"una parte de la subida es más pequeña de lo que el almacén admite."_s;
    return {};
}

// `bodiless` is the code of an answer without a body (HEAD) when there is one for its status.
[[noreturn]] void ThrowAnswer(const QString &what, const S3Response &response, const QString &bodiless = {})
{
    const S3ErrorBody error = ParseError(response.Body);
    QString code = error.Code.isEmpty() ? bodiless : error.Code;
    if (code.isEmpty() && response.Status == 404)
        code = u"NoSuchKey"_s;
    QString text = u"No se pudo %1: el almacén de objetos respondió HTTP %2"_s.arg(what).arg(response.Status);
    if (!code.isEmpty())
        text += u" ("_s + code + (error.Message.isEmpty() ? QString() : u": "_s + error.Message) + u')';
    const QString explanation = Explanation(code);
    text += explanation.isEmpty() ? u"."_s : u"; "_s + explanation;
    throw ES3Error(text.toStdString(), response.Status, code);
}

[[noreturn]] void Raise(const QString &text, long status, const QString &code = {})
{
    throw ES3Error(text.toStdString(), status, code);
}

bool Ok(const S3Response &response)
{
    return response.Status >= 200 && response.Status < 300;
}

QString Quoted(const QString &key)
{
    return u'"' + key + u'"';
}

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString &path)
    {
        do
            FFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        while (FFd < 0 && errno == EINTR);
        if (FFd < 0)
            ThrowSystemError(
                "No se puede abrir " + path.toStdString() + " para subirlo al almacén de objetos", errno);
    }
    ~ReadOnlyFile() { ::close(FFd); }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;
    int Fd() const { return FFd; }

private:
    int FFd = -1;
};

} // namespace

S3Client::S3Client(S3Settings settings)
    : FSettings(std::move(settings)), FHandles(std::make_unique<Handles>(FSettings))
{
}

S3Client::~S3Client() = default;

qint64 S3Client::ConnectionsOpened() const
{
    return FHandles->ConnectionsOpened();
}

void S3Client::EnsureBucket()
{
    const QString what = u"crear el bucket "_s + Quoted(FSettings.Bucket);
    S3Request request;
    request.Method = "PUT";
    const S3Response response = FHandles->Perform(request, what);
    if (Ok(response))
        return;
    if (response.Status == 409 && ParseError(response.Body).Code == "BucketAlreadyOwnedByYou"_L1)
        return;
    ThrowAnswer(what, response);
}

void S3Client::CheckBucket()
{
    const QString what = u"consultar el bucket "_s + Quoted(FSettings.Bucket);
    S3Request request;
    request.Method = "HEAD";
    const S3Response response = FHandles->Perform(request, what);
    if (Ok(response))
        return;
    const QString code = response.Status == 404   ? u"NoSuchBucket"_s
                         : response.Status == 403 ? u"AccessDenied"_s
                                                  : QString();
    ThrowAnswer(what, response, code);
}

namespace {

struct Upload {
    S3Transport &Transport;
    const QString &Key;
    const QString &What;
    int Fd;
};

// One PUT of bytes of the file, signed with their SHA-256 and sent with their MD5; the ETag
// answered must be that MD5. Returns the ETag.
QByteArray PutRange(const Upload &upload, S3Request request, const QByteArray &md5)
{
    request.Method = "PUT";
    request.Key = upload.Key;
    request.ContentMd5 = md5;
    request.BodyFd = upload.Fd;
    const S3Response response = upload.Transport.Perform(request, upload.What);
    if (!Ok(response))
        ThrowAnswer(upload.What, response);
    if (response.ETag.toLower() != md5.toHex())
        Raise(u"No se pudo "_s + upload.What +
                  u": el almacén de objetos confirmó otros bytes (ETag %1, se enviaron los de MD5 %2)."_s.arg(
                      QString::fromLatin1(response.ETag), QString::fromLatin1(md5.toHex())),
              response.Status, u"BadDigest"_s);
    return response.ETag.toLower();
}

// Aborts one multipart upload; one already gone counts as aborted.
void AbortUpload(S3Transport &transport, const QString &key, const QString &uploadId, const QString &what)
{
    S3Request abort;
    abort.Method = "DELETE";
    abort.Key = key;
    abort.Query = {{u"uploadId"_s, uploadId}};
    const S3Response response = transport.Perform(abort, what);
    if (!Ok(response) && response.Status != 404)
        ThrowAnswer(what, response);
}

void PutMultipart(const Upload &upload, qint64 size, qint64 partSize, const QString &sha256Hex)
{
    S3Request create;
    create.Method = "POST";
    create.Key = upload.Key;
    create.Query = {{u"uploads"_s, QString()}};
    const S3Response created = upload.Transport.Perform(create, upload.What);
    if (!Ok(created))
        ThrowAnswer(upload.What, created);
    const QString uploadId = ParseUploadId(created.Body);
    if (uploadId.isEmpty())
        Raise(u"No se pudo "_s + upload.What + u": el almacén de objetos no dio un número de subida."_s,
              created.Status);
    try {
        ContentHash whole;
        QList<QByteArray> etags;
        for (qint64 offset = 0; offset < size; offset += partSize) {
            const qint64 length = qMin(partSize, size - offset);
            const RangeDigests digests = DigestRange(upload.Fd, offset, length, &whole);
            S3Request part;
            part.Query = {{u"partNumber"_s, QString::number(etags.size() + 1)}, {u"uploadId"_s, uploadId}};
            part.Sha256Hex = digests.Sha256Hex;
            part.BodyOffset = offset;
            part.BodySize = length;
            etags.append(PutRange(upload, part, digests.Md5));
        }
        // Each part was checked by the gateway; the whole must also be the bytes the caller meant.
        if (whole.HexResult() != sha256Hex)
            Raise(u"No se pudo "_s + upload.What +
                      u": el archivo no tiene la suma SHA-256 esperada; cambió mientras se subía."_s,
                  0, u"XAmzContentSHA256Mismatch"_s);
        S3Request complete;
        complete.Method = "POST";
        complete.Key = upload.Key;
        complete.Query = {{u"uploadId"_s, uploadId}};
        complete.ContentType = "application/xml";
        complete.BodyBytes = CompleteUploadBody(etags);
        complete.Sha256Hex = ContentHash::HexOf(complete.BodyBytes).toLatin1();
        const S3Response completed = upload.Transport.Perform(complete, upload.What);
        // The gateway may answer 200 and still put an error in the body.
        if (!Ok(completed))
            ThrowAnswer(upload.What, completed);
        if (!ParseError(completed.Body).Code.isEmpty()) {
            S3Response failed = completed;
            failed.Status = 500;
            ThrowAnswer(upload.What, failed);
        }
    } catch (...) {
        try {
            AbortUpload(upload.Transport, upload.Key, uploadId, upload.What);
        } catch (const ES3Error &) {
            // Its parts stay until aborted: the gateway does not remove them by itself (no lifecycle
            // rule is set). The caller's intent for the key stays too, and the sweep aborts it.
        }
        throw;
    }
}

} // namespace

void S3Client::PutFile(const QString &key, const QString &path, qint64 size, const QString &sha256Hex)
{
    const QString what = u"subir el objeto %1 al bucket %2"_s.arg(Quoted(key), Quoted(FSettings.Bucket));
    ReadOnlyFile file(path);
    const Upload upload{*FHandles, key, what, file.Fd()};
    const qint64 partSize = qMax<qint64>(1, FSettings.PartSize);
    if (size > partSize) {
        PutMultipart(upload, size, partSize, sha256Hex);
        return;
    }
    S3Request request;
    // The caller's SHA-256 goes signed: the gateway stores the bytes only when they match it.
    request.Sha256Hex = sha256Hex.toLatin1();
    request.BodySize = size;
    PutRange(upload, request, DigestRange(file.Fd(), 0, size).Md5);
}

void S3Client::GetToFile(const QString &key, int fd, qint64 expectedSize, const QString &sha256Hex)
{
    const QString what = u"leer el objeto %1 del bucket %2"_s.arg(Quoted(key), Quoted(FSettings.Bucket));
    ContentHash sha;
    qint64 received = 0;
    int writeError = 0;
    S3Request request;
    request.Method = "GET";
    request.Key = key;
    request.Sink = [&](const char *data, size_t size) {
        received += qint64(size);
        // More bytes than the row says: not the object meant; stop before filling the disk.
        if (received > expectedSize)
            return false;
        sha.AddData(data, qsizetype(size));
        while (size > 0) {
            const ssize_t written = ::write(fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0) {
                writeError = errno;
                return false;
            }
            data += written;
            size -= size_t(written);
        }
        return true;
    };
    const S3Response response = FHandles->Perform(request, what);
    if (writeError)
        ThrowSystemError("No se pudo escribir el objeto " + key.toStdString() + " leído del almacén",
                         writeError);
    if (!Ok(response))
        ThrowAnswer(what, response);
    if (received != expectedSize)
        throw EStoreError(
            QString(
                u"El objeto %1 del almacén no tiene el tamaño registrado (%2 bytes, se esperaban %3)."_s
                    .arg(Quoted(key))
                    .arg(response.SinkStopped ? u"más de %1"_s.arg(expectedSize) : QString::number(received))
                    .arg(expectedSize))
                .toStdString());
    if (sha.HexResult() != sha256Hex)
        throw EStoreError(
            QString(
                u"El objeto %1 del almacén no tiene la suma SHA-256 registrada: sus bytes cambiaron."_s.arg(
                    Quoted(key)))
                .toStdString());
}

std::optional<S3Object> S3Client::Head(const QString &key)
{
    const QString what = u"consultar el objeto %1 del bucket %2"_s.arg(Quoted(key), Quoted(FSettings.Bucket));
    S3Request request;
    request.Method = "HEAD";
    request.Key = key;
    const S3Response response = FHandles->Perform(request, what);
    if (response.Status == 404)
        return std::nullopt;
    if (!Ok(response))
        ThrowAnswer(what, response);
    S3Object object;
    object.Key = key;
    object.Size = qMax<qint64>(0, response.ContentLength);
    // HTTP dates end in "GMT", which Qt's RFC 2822 reader does not take; "+0000" says the same.
    QString stamp = QString::fromLatin1(response.LastModified);
    if (stamp.endsWith(" GMT"_L1))
        stamp = stamp.chopped(3) + u"+0000"_s;
    object.LastModified = QDateTime::fromString(stamp, Qt::RFC2822Date).toUTC();
    object.ETag = QString::fromLatin1(response.ETag);
    return object;
}

void S3Client::Delete(const QString &key)
{
    const QString what = u"borrar el objeto %1 del bucket %2"_s.arg(Quoted(key), Quoted(FSettings.Bucket));
    S3Request request;
    request.Method = "DELETE";
    request.Key = key;
    const S3Response response = FHandles->Perform(request, what);
    if (!Ok(response) && response.Status != 404)
        ThrowAnswer(what, response);
}

namespace {
QString AbortWhat(const QString &key, const QString &bucket)
{
    return u"retirar las subidas a medias del objeto %1 del bucket %2"_s.arg(Quoted(key), Quoted(bucket));
}
} // namespace

QStringList S3Client::IncompleteUploads(const QString &key)
{
    const QString what = AbortWhat(key, FSettings.Bucket);
    QStringList ids;
    QString keyMarker, uploadIdMarker;
    for (;;) {
        S3Request request;
        request.Method = "GET";
        // Sorted by the transport: libcurl signs the query as it is sent.
        request.Query = {{u"uploads"_s, QString()}, {u"prefix"_s, key}};
        if (!keyMarker.isEmpty())
            request.Query.append({u"key-marker"_s, keyMarker});
        if (!uploadIdMarker.isEmpty())
            request.Query.append({u"upload-id-marker"_s, uploadIdMarker});
        const S3Response response = FHandles->Perform(request, what);
        if (!Ok(response))
            ThrowAnswer(what, response);
        const S3UploadsPage page = ParseUploadsPage(response.Body);
        // The prefix also matches longer keys, which are other objects' uploads.
        for (const auto &[uploadKey, uploadId] : page.Uploads)
            if (uploadKey == key && !uploadId.isEmpty())
                ids.append(uploadId);
        // A page said to be cut without new markers to go on would loop for ever.
        if (!page.Truncated || (page.NextKeyMarker == keyMarker && page.NextUploadIdMarker == uploadIdMarker))
            return ids;
        keyMarker = page.NextKeyMarker;
        uploadIdMarker = page.NextUploadIdMarker;
    }
}

int S3Client::AbortIncompleteUploads(const QString &key)
{
    const QStringList ids = IncompleteUploads(key);
    for (const QString &id : ids)
        AbortUpload(*FHandles, key, id, AbortWhat(key, FSettings.Bucket));
    return int(ids.size());
}

void S3Client::List(const QString &prefix, const std::function<void(const S3Object &)> &visit)
{
    const QString what = u"listar el bucket %1"_s.arg(Quoted(FSettings.Bucket));
    QString token;
    do {
        S3Request request;
        request.Method = "GET";
        request.Query = {{u"list-type"_s, u"2"_s},
                         {u"prefix"_s, prefix},
                         {u"max-keys"_s, QString::number(qMax(1, FSettings.ListPageSize))}};
        if (!token.isEmpty())
            request.Query.append({u"continuation-token"_s, token});
        const S3Response response = FHandles->Perform(request, what);
        if (!Ok(response))
            ThrowAnswer(what, response);
        const S3ListPage page = ParseListPage(response.Body);
        for (const S3Object &object : page.Objects)
            visit(object);
        // A page said to be cut without a token to go on would loop for ever.
        token = page.Truncated ? page.NextToken : QString();
    } while (!token.isEmpty());
}

} // namespace kferrox::s3
