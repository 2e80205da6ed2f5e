#include "servers/docstore/FileStore.h"

#include "servers/docstore/StoreDatabase.h"
#include "servers/docstore/StoredFileRows.h"
#include "servers/docstore/UnsyncedRecheck.h"
#include "servers/docstore/UploadCommitter.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <sqlite3.h>

#include <cerrno>
#include <string>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox {

FileStore::FileStore(const QString &dataDir, SyncThreads::SyncOne syncOne)
    : FPaths(QDir(dataDir).absolutePath()), FReserve(FPaths.DataDir() + u"/space.reserve"_s, kReservedBytes)
{
    QDir dir;
    if (!dir.mkpath(FilesDir()) || !dir.mkpath(TempDir()))
        throw EStoreError("no se pudo crear la carpeta de datos " + FPaths.DataDir().toStdString());
    FLockFd = LockDataDir(FPaths.DataDir());
    // Whatever fails from here on gives the folder back, so the same process may open it again
    // once the cause is mended (a damaged database file, say).
    try {
        FReserve.Refill(); // on a full disk it waits for the next removal
        const QByteArray dbPath = QFile::encodeName(FPaths.DataDir() + u"/docstore.sqlite"_s);
        FDb = OpenDatabase(dbPath);
        CreateTables();
        FUploads = std::make_unique<UploadCommitter>(dbPath, FPaths, std::move(syncOne));
    } catch (...) {
        sqlite3_close(FDb); // a no-op on nullptr
        ::close(FLockFd);
        throw;
    }
}

void FileStore::CreateTables()
{
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec("PRAGMA foreign_keys=ON");
    Exec("CREATE TABLE IF NOT EXISTS attachments ("
         " key INTEGER PRIMARY KEY AUTOINCREMENT,"
         " guid TEXT NOT NULL UNIQUE,"
         " empresa INTEGER NOT NULL,"
         " created TEXT NOT NULL)");
    Exec("CREATE TABLE IF NOT EXISTS files ("
         " key INTEGER NOT NULL REFERENCES attachments(key),"
         " current INTEGER NOT NULL,"
         " empresa INTEGER NOT NULL,"
         " tabla TEXT NOT NULL, programa TEXT NOT NULL, llave TEXT NOT NULL, archivo TEXT NOT NULL,"
         " tipo INTEGER NOT NULL, size INTEGER NOT NULL, sha256 TEXT NOT NULL, stored TEXT NOT NULL,"
         " PRIMARY KEY (key, current))");
    // Rows committed while their bytes were still being synced (see UploadCommitter.h).
    Exec("CREATE TABLE IF NOT EXISTS unsynced_files ("
         " key INTEGER NOT NULL, current INTEGER NOT NULL, PRIMARY KEY (key, current))");
}

FileStore::~FileStore()
{
    FUploads.reset();
    sqlite3_close(FDb);
    ::close(FLockFd);
}

QString FileStore::TempDir() const
{
    return FPaths.TempDir();
}

QString FileStore::FilesDir() const
{
    return FPaths.FilesDir();
}

// Runs on FDb only; statements for the upload connection go through ExecOn.
void FileStore::Exec(const char *sql)
{
    ExecOn(FDb, sql);
}

// The answer holds only for the moment of the query, since an upload may commit right after it.
// Place makes the binding check.
FileStore::GuidOwner FileStore::OwnerOf(const QString &guid, qint32 empresa)
{
    QMutexLocker locker(&FLock);
    Statement query(FDb, "SELECT empresa FROM attachments WHERE guid = ?");
    query.Bind(1, guid);
    if (!query.Step())
        return GuidOwner::Free;
    return query.Int(0) == empresa ? GuidOwner::ThisCompany : GuidOwner::OtherCompany;
}

StoredFile FileStore::Store(StoredFile file, const QString &tempPath, GuidOrigin origin)
{
    return FUploads->Store(std::move(file), tempPath, origin);
}

QList<StoredFile> FileStore::FilesOf(qint32 empresa, const QString &guid)
{
    QMutexLocker locker(&FLock);
    const QByteArray sql = SelectStoredFiles("FROM files f JOIN attachments a ON a.key = f.key"
                                             " WHERE a.guid = ? AND a.empresa = ? ORDER BY f.current");
    Statement query(FDb, sql.constData());
    query.Bind(1, guid).Bind(2, empresa);
    QList<StoredFile> files;
    while (query.Step())
        files.append(ReadStoredFile(query, FPaths));
    return files;
}

// Only takes the lock; the query is in FindLocked, which Drop calls directly because it already
// holds FLock.
bool FileStore::Find(qint32 empresa, qint64 key, qint64 current, StoredFile &file)
{
    QMutexLocker locker(&FLock);
    return FindLocked(empresa, key, current, file);
}

bool FileStore::FindLocked(qint32 empresa, qint64 key, qint64 current, StoredFile &file)
{
    const QByteArray sql = SelectStoredFiles("FROM files f JOIN attachments a ON a.key = f.key"
                                             " WHERE f.key = ? AND a.empresa = ? AND (f.current = ? OR ? = 0)"
                                             " ORDER BY f.current DESC LIMIT 1");
    Statement query(FDb, sql.constData());
    query.Bind(1, key).Bind(2, empresa).Bind(3, current).Bind(4, current);
    if (!query.Step())
        return false;
    file = ReadStoredFile(query, FPaths);
    return true;
}

StoredBytes FileStore::Read(const StoredFile &file)
{
    auto mapped = std::make_shared<QFile>(file.Path);
    StoredBytes bytes;
    bytes.Owner = mapped;
    if (file.Size == 0)
        return bytes;
    if (!mapped->open(QIODevice::ReadOnly))
        throw EStoreError("no se pudo leer el archivo guardado: " + mapped->errorString().toStdString());
    if (mapped->size() != file.Size)
        throw EStoreError("el archivo guardado " + file.Path.toStdString() + " tiene " +
                          std::to_string(mapped->size()) + " bytes y su registro dice " +
                          std::to_string(file.Size));
    const uchar *data = mapped->map(0, mapped->size());
    if (!data)
        throw EStoreError("no se pudo leer el archivo guardado: " + mapped->errorString().toStdString());
    bytes.Data = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(mapped->size()));
    return bytes;
}

// Removes one file and leaves the attachment's row, even after its last file. A later upload with
// the same GUID then continues under the same key.
bool FileStore::Drop(qint32 empresa, qint64 key, qint64 current)
{
    if (current == 0)
        return false; // "the latest" is for reading only
    QMutexLocker locker(&FLock);
    StoredFile file;
    if (!FindLocked(empresa, key, current, file))
        return false;
    WithRoomToRemove([&] {
        Statement remove(FDb, "DELETE FROM files WHERE key = ? AND current = ?");
        remove.Bind(1, key).Bind(2, current);
        remove.Step();
    });
    // The row goes first: a crash in between leaves a file without a row, which the next
    // start removes, never a row without its file.
    QFile::remove(file.Path);
    // The removal may have used up the reserve or freed the space to rebuild it, so this is the
    // moment to fill it again.
    FReserve.Refill();
    return true;
}

int FileStore::DropAll(qint32 empresa, qint64 key)
{
    QMutexLocker locker(&FLock);
    QString guid;
    {
        Statement find(FDb, "SELECT guid FROM attachments WHERE key = ? AND empresa = ?");
        find.Bind(1, key).Bind(2, empresa);
        if (!find.Step())
            return -1;
        guid = find.Text(0);
    }
    int count = 0;
    WithRoomToRemove([&] {
        Exec("BEGIN IMMEDIATE");
        try {
            Statement remove(FDb, "DELETE FROM files WHERE key = ?");
            remove.Bind(1, key);
            remove.Step();
            count = sqlite3_changes(FDb);
            Statement header(FDb, "DELETE FROM attachments WHERE key = ?");
            header.Bind(1, key);
            header.Step();
            Exec("COMMIT");
        } catch (...) {
            RollBack(FDb); // the error that stopped it is the one to report
            throw;
        }
    });
    QDir(FPaths.FilesDir() + u'/' + guid).removeRecursively();
    FReserve.Refill();
    return count;
}

// Deleting rows needs disk space too, as SQLite writes the change to its log first. On a full disk
// the reserved space is given up and the removal runs once more; a second failure, or having no
// reserve to release, goes to the caller. The function passed in may therefore run twice, and a
// failed first run must leave nothing half done.
void FileStore::WithRoomToRemove(const std::function<void()> &remove)
{
    try {
        remove();
    } catch (const EStoreError &error) {
        if (error.SystemError() != ENOSPC || !FReserve.Release())
            throw;
        remove();
    }
}

QStringList FileStore::RecheckUnsynced()
{
    QMutexLocker locker(&FLock);
    const QList<StoredFile> lost = FindLostUnsyncedFiles(FDb, FPaths);
    WithRoomToRemove([&] { ForgetUnsyncedFiles(FDb, lost); });
    QStringList names;
    for (const StoredFile &file : lost) {
        QFile::remove(file.Path); // after its row: a crash in between leaves an orphan, removed next time
        names.append(file.Guid + u'/' + QString::number(file.Current));
    }
    FReserve.Refill();
    return names;
}

// No value means that the GUID has no attachment, while an empty set means that it has one without
// files. Callers need to keep the two apart.
std::optional<QSet<qint64>> FileStore::CommittedFilesOf(const QString &guid)
{
    QMutexLocker locker(&FLock);
    Statement find(FDb, "SELECT key FROM attachments WHERE guid = ?");
    find.Bind(1, guid);
    if (!find.Step())
        return std::nullopt;
    Statement files(FDb, "SELECT current FROM files WHERE key = ?");
    files.Bind(1, find.Int(0));
    QSet<qint64> currents;
    while (files.Step())
        currents.insert(files.Int(0));
    return currents;
}

void FileStore::ForEachCommittedFile(const std::function<void(const StoredFile &)> &visit)
{
    QMutexLocker locker(&FLock);
    const QByteArray sql =
        SelectStoredFiles("FROM files f JOIN attachments a ON a.key = f.key ORDER BY f.key, f.current");
    Statement query(FDb, sql.constData());
    while (query.Step())
        visit(ReadStoredFile(query, FPaths));
}

} // namespace kferrox
