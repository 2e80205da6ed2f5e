#include "servers/docstore/objectstore/ObjectStore.h"

#include "servers/docstore/s3/S3Client.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox::objectstore {

namespace {

// Random, so that nothing a client sends decides where its bytes go, and two processes never
// pick the same one (the index's unique constraint refuses it anyway).
QString NewObjectKey()
{
    quint64 bits[2];
    QRandomGenerator::system()->fillRange(bits);
    return u"files/%1%2"_s.arg(bits[0], 16, 16, QChar(u'0')).arg(bits[1], 16, 16, QChar(u'0'));
}

// A file of `tempDir` nobody else can open, gone when its descriptor closes.
int OpenUnlinked(const QString &tempDir)
{
    const QByteArray folder = QFile::encodeName(tempDir);
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        if (fd < 0)
            ThrowSystemError("no se pudo crear un archivo temporal en " + tempDir.toStdString(), errno);
        return fd;
    }
    QByteArray pattern = folder + "/read-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        ThrowSystemError("no se pudo crear un archivo temporal en " + tempDir.toStdString(), errno);
    ::unlink(pattern.constData());
    return fd;
}

} // namespace

ObjectStore::ObjectStore(std::shared_ptr<PgIndex> index, std::shared_ptr<s3::S3Client> objects,
                         QString tempDir, AfterObjectWritten afterObjectWritten)
    : FIndex(std::move(index)), FObjects(std::move(objects)), FTempDir(std::move(tempDir)),
      FAfterObjectWritten(std::move(afterObjectWritten))
{
}

ObjectStore::~ObjectStore() = default;

StoredFile ObjectStore::Store(StoredFile file, const QString &tempPath, GuidOrigin)
{
    const struct RemoveTemp {
        const QString &Path;
        ~RemoveTemp() { QFile::remove(Path); }
    } removeTemp{tempPath};
    const QString objectKey = NewObjectKey();
    file.Path = objectKey;
    FIndex->AddPending(objectKey, PendingWhy::Upload);
    try {
        FObjects->PutFile(objectKey, tempPath, file.Size, file.Sha256);
        if (FAfterObjectWritten)
            FAfterObjectWritten(objectKey);
        return FIndex->CommitUpload(std::move(file));
    } catch (const ECommitUnknown &) {
        // Its row may be there, naming the object: both stay. Without the row, the intent stays
        // too, and the sweep removes the object.
        throw;
    } catch (...) {
        RemoveObject(objectKey);
        throw;
    }
}

DocumentStore::GuidOwner ObjectStore::OwnerOf(const QString &guid, qint32 empresa)
{
    return FIndex->OwnerOf(guid, empresa);
}

QList<StoredFile> ObjectStore::FilesOf(qint32 empresa, const QString &guid)
{
    return FIndex->FilesOf(empresa, guid);
}

bool ObjectStore::Find(qint32 empresa, qint64 key, qint64 current, StoredFile &file)
{
    return FIndex->Find(empresa, key, current, file);
}

StoredBytes ObjectStore::Read(const StoredFile &file)
{
    const int fd = OpenUnlinked(FTempDir);
    void *data = MAP_FAILED;
    try {
        FObjects->GetToFile(file.Path, fd, file.Size, file.Sha256);
        if (file.Size > 0) {
            data = ::mmap(nullptr, size_t(file.Size), PROT_READ, MAP_SHARED, fd, 0);
            if (data == MAP_FAILED)
                ThrowSystemError("no se pudo leer el archivo guardado " + file.Path.toStdString(), errno);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd); // the mapping keeps the file
    StoredBytes bytes;
    if (file.Size == 0)
        return bytes;
    const size_t size = size_t(file.Size);
    bytes.Owner = std::shared_ptr<void>(data, [size](void *mapped) { ::munmap(mapped, size); });
    bytes.Data = QByteArray::fromRawData(static_cast<const char *>(data), qsizetype(file.Size));
    return bytes;
}

bool ObjectStore::Drop(qint32 empresa, qint64 key, qint64 current)
{
    if (current == 0)
        return false; // "the latest" is for reading only
    const std::optional<QString> objectKey = FIndex->DropFile(empresa, key, current);
    if (!objectKey)
        return false;
    RemoveObject(*objectKey);
    return true;
}

int ObjectStore::DropAll(qint32 empresa, qint64 key)
{
    const std::optional<QStringList> objectKeys = FIndex->DropAttachment(empresa, key);
    if (!objectKeys)
        return -1;
    for (const QString &objectKey : *objectKeys)
        RemoveObject(objectKey);
    return int(objectKeys->size());
}

namespace {
// An error's words inside a sentence of ours, without their closing full stop.
QString Inner(const std::exception &error)
{
    QString words = QString::fromUtf8(error.what()).trimmed();
    while (words.endsWith(u'.'))
        words.chop(1);
    return words;
}
} // namespace

QString ObjectStore::Probe()
{
    try {
        FIndex->Ping();
    } catch (const std::exception &error) {
        return u"El almacén de documentos no puede atender: su índice en %1 no responde (%2); revise que "
               u"PostgreSQL esté en marcha y que este equipo llegue a él."_s.arg(
                   FIndex->Settings().Describe(), Inner(error));
    }
    try {
        FObjects->CheckBucket();
    } catch (const std::exception &error) {
        return u"El almacén de documentos no puede atender: su almacén de objetos en %1 no sirve el "
               u"bucket %2 (%3); revise que el gateway S3 esté en marcha, que el bucket exista y que las "
               u"credenciales den acceso a él."_s.arg(FObjects->Settings().Endpoint,
                                                      FObjects->Settings().Bucket, Inner(error));
    }
    return {};
}

void ObjectStore::RemoveObject(const QString &objectKey)
{
    try {
        FObjects->Delete(objectKey);
        FIndex->RemovePending(objectKey);
    } catch (const std::exception &) {
        // Its pending row stays: the sweep removes the object.
    }
}

ObjectStore::SweepSummary ObjectStore::Sweep(qint64 graceMs)
{
    constexpr int kRound = 100;
    SweepSummary summary;
    for (;;) {
        const QList<PendingObject> removed =
            FIndex->Sweep(graceMs, kRound, [&](const PendingObject &pending) {
                try {
                    // A process killed in a multipart upload leaves its parts, which the gateway keeps
                    // until aborted; nothing else records them. Removals too: a failed sweep of an
                    // upload turns its intent into a removal. Aborted first, so the upload cannot
                    // complete after its object was deleted.
                    FObjects->AbortIncompleteUploads(pending.ObjectKey);
                    FObjects->Delete(pending.ObjectKey);
                } catch (const std::exception &error) {
                    summary.Failed.append(pending.ObjectKey + u": "_s + QString::fromUtf8(error.what()));
                    throw;
                }
            });
        summary.Removed += removed;
        if (removed.size() < kRound)
            return summary;
    }
}

} // namespace kferrox::objectstore
