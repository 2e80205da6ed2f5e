#include "servers/docstore/FileStore.h"

#include "core/Console.h"
#include "servers/docstore/DurableSync.h"
#include "servers/docstore/StoreDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox {

std::string SystemErrorText(int error)
{
    const QString words = SpanishSystemErrors(QString::fromLocal8Bit(std::strerror(error)));
    const char *name = ::strerrorname_np(error);
    return words.toStdString() + " (" + (name ? name : std::to_string(error)) + ')';
}

void ThrowSystemError(const std::string &what, int error)
{
    throw EStoreError(what + ": " + SystemErrorText(error), error);
}

namespace {

constexpr const char *kFileColumns =
    "f.key, f.current, a.guid, f.empresa, f.tabla, f.programa, f.llave, f.archivo, f.tipo, f.size, f.sha256, "
    "f.stored";

StoredFile ReadFile(const Statement &row)
{
    StoredFile file;
    file.Key = row.Int(0);
    file.Current = row.Int(1);
    file.Guid = row.Text(2);
    file.Empresa = qint32(row.Int(3));
    file.Tabla = row.Text(4);
    file.Programa = row.Text(5);
    file.Llave = row.Text(6);
    file.Archivo = row.Text(7);
    file.Tipo = qint32(row.Int(8));
    file.Size = row.Int(9);
    file.Sha256 = row.Text(10);
    file.Stored = QDateTime::fromString(row.Text(11), Qt::ISODateWithMs);
    return file;
}

} // namespace

namespace {
// The start-up clean-up removes what no running store owns: a second store on the same
// folder would lose its uploads in progress, so it is refused.
int LockDataDir(const QString &dataDir)
{
    const QByteArray path = QFile::encodeName(dataDir + u"/docstore.lock"_s);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowSystemError("no se pudo abrir " + path.toStdString(), errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw EStoreError("otro almacén de documentos ya usa la carpeta de datos " + dataDir.toStdString() +
                          ": deténgalo o indique otra carpeta");
    }
    return fd;
}
} // namespace

FileStore::FileStore(const QString &dataDir, SyncThreads::SyncOne syncOne)
    : FDataDir(QDir(dataDir).absolutePath()), FReserve(FDataDir + u"/space.reserve"_s, kReservedBytes),
      FSync(16, std::move(syncOne))
{
    QDir dir;
    if (!dir.mkpath(FilesDir()) || !dir.mkpath(TempDir()))
        throw EStoreError("no se pudo crear la carpeta de datos " + FDataDir.toStdString());
    FLockFd = LockDataDir(FDataDir);
    FReserve.Refill(); // on a full disk it waits for the next removal
    const QByteArray dbPath = QFile::encodeName(FDataDir + u"/docstore.sqlite"_s);
    try {
        FDb = OpenDatabase(dbPath);
    } catch (...) {
        ::close(FLockFd);
        throw;
    }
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
    // Rows committed while their bytes were still being synced (see FileStore.h).
    Exec("CREATE TABLE IF NOT EXISTS unsynced_files ("
         " key INTEGER NOT NULL, current INTEGER NOT NULL, PRIMARY KEY (key, current))");
    try {
        FWriteDb = OpenDatabase(dbPath);
        ExecOn(FWriteDb, "PRAGMA synchronous=FULL");
        ExecOn(FWriteDb, "PRAGMA foreign_keys=ON");
    } catch (...) {
        sqlite3_close(FDb);
        ::close(FLockFd);
        throw;
    }
}

FileStore::~FileStore()
{
    // The last batch's syncs ended well: a clean stop leaves nothing for the next start to check.
    for (const auto &[key, current] : FSynced) {
        try {
            Statement clear(FWriteDb, "DELETE FROM unsynced_files WHERE key = ? AND current = ?");
            clear.Bind(1, key).Bind(2, current);
            clear.Step();
        } catch (const EStoreError &) {
            break; // the next start checks them instead
        }
    }
    sqlite3_close(FWriteDb);
    sqlite3_close(FDb);
    ::close(FLockFd);
}

QString FileStore::TempDir() const
{
    return FDataDir + u"/tmp"_s;
}

QString FileStore::FilesDir() const
{
    return FDataDir + u"/files"_s;
}

void FileStore::Exec(const char *sql)
{
    ExecOn(FDb, sql);
}

QString FileStore::FilePath(const QString &guid, qint64 current) const
{
    // The GUID was parsed and written canonically by the service: it names a folder safely.
    return FilesDir() + u'/' + guid + u'/' + QString::number(current);
}

FileStore::GuidOwner FileStore::OwnerOf(const QString &guid, qint32 empresa)
{
    QMutexLocker locker(&FLock);
    Statement query(FDb, "SELECT empresa FROM attachments WHERE guid = ?");
    query.Bind(1, guid);
    if (!query.Step())
        return GuidOwner::Free;
    return query.Int(0) == empresa ? GuidOwner::ThisCompany : GuidOwner::OtherCompany;
}

namespace {
// The temporary file was handed over: it goes, wherever it got to (and the folder made for it).
void RemoveUpload(const StoredFile &file, const QString &tempPath, bool moved)
{
    if (!file.Path.isEmpty() && !QFile::exists(tempPath))
        QFile::remove(file.Path);
    else
        QFile::remove(tempPath);
    if (moved)
        QDir().rmdir(QFileInfo(file.Path).absolutePath());
}
} // namespace

void FileStore::MoveIntoNewFolder(PendingStore &pending) const
{
    StoredFile &file = pending.File;
    const QString path = FilePath(file.Guid, 1);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::mkdir(folder.constData(), 0755) != 0)
        ThrowSystemError("no se pudo crear la carpeta del anexo", errno);
    if (::rename(QFile::encodeName(pending.TempPath).constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::rmdir(folder.constData());
        ThrowSystemError("no se pudo guardar el archivo", error);
    }
    file.Current = 1;
    file.Path = path;
    pending.Moved = true;
}

StoredFile FileStore::Store(StoredFile file, const QString &tempPath, GuidOrigin origin)
{
    PendingStore pending;
    pending.File = std::move(file);
    pending.TempPath = tempPath;
    // Off the committer's path, which serves a whole batch one upload after another: a new
    // attachment's file goes into place here and starts its syncs, which then run while its row
    // is committed and while later batches commit theirs. A crash before the row leaves the
    // folder to the start's clean-up, as any uncommitted file.
    if (origin == GuidOrigin::Generated) {
        try {
            MoveIntoNewFolder(pending);
        } catch (...) {
            QFile::remove(tempPath);
            throw;
        }
        pending.Syncs =
            FSync.Start({pending.File.Path}, {QFileInfo(pending.File.Path).absolutePath(), FilesDir()});
    }
    const auto commit = [this](GroupCommit<PendingStore>::Batch &batch) { CommitBatch(batch); };
    FCommits.Submit(pending, commit);
    if (pending.Error)
        std::rethrow_exception(pending.Error);
    if (!pending.Syncs)
        return pending.File;
    try {
        FSync.Wait(*pending.Syncs);
    } catch (...) {
        // Committed, but its bytes may not be on disk: the row is taken out again.
        const std::exception_ptr error = std::current_exception();
        pending.Forget = true;
        FCommits.Submit(pending, commit);
        if (!pending.Error) // else the row stays marked, for the next start to check
            RemoveUpload(pending.File, pending.TempPath, pending.Moved);
        std::rethrow_exception(error);
    }
    std::lock_guard lock(FSyncedLock);
    FSynced.append({pending.File.Key, pending.File.Current});
    return pending.File;
}

void FileStore::CommitBatch(GroupCommit<PendingStore>::Batch &batch)
{
    // Uploads that could not be placed, placed ones when the transaction is lost.
    const auto fail = [](PendingStore *pending, const std::exception_ptr &error) {
        pending->Error = error;
        if (!pending->Forget)
            RemoveUpload(pending->File, pending->TempPath, pending->Moved);
    };
    // The uploads whose syncs all ended well are durable: their rows need no check at the next
    // start. Their marks go with this transaction, or stay for the next one.
    QList<QPair<qint64, qint64>> synced;
    {
        std::lock_guard lock(FSyncedLock);
        synced.swap(FSynced);
    }
    const auto keepMarks = [&] {
        std::lock_guard lock(FSyncedLock);
        FSynced += synced;
    };
    try {
        ExecOn(FWriteDb, "BEGIN IMMEDIATE");
        for (const auto &[key, current] : synced) {
            Statement clear(FWriteDb, "DELETE FROM unsynced_files WHERE key = ? AND current = ?");
            clear.Bind(1, key).Bind(2, current);
            clear.Step();
        }
    } catch (...) {
        RollBack(FWriteDb);
        keepMarks();
        for (PendingStore *pending : batch)
            fail(pending, std::current_exception());
        return;
    }
    // Each upload in a savepoint of its own: one that fails leaves the others in the batch.
    std::vector<PendingStore *> placed;
    QStringList folders;
    bool newFolder = false;
    // A full disk or an I/O error makes SQLite roll the whole transaction back: the uploads
    // placed before it lost their rows, and a savepoint now would start a transaction of its own.
    std::exception_ptr lost;
    for (PendingStore *pending : batch) {
        if (lost) {
            fail(pending, lost);
            continue;
        }
        try {
            ExecOn(FWriteDb, "SAVEPOINT upload");
        } catch (...) {
            fail(pending, std::current_exception());
            continue;
        }
        try {
            if (pending->Forget)
                DeleteRow(pending->File);
            else
                Place(*pending, newFolder);
            ExecOn(FWriteDb, "RELEASE upload");
            placed.push_back(pending);
            const QString folder = QFileInfo(pending->File.Path).absolutePath();
            if (!pending->Syncs && !pending->Forget && !folders.contains(folder))
                folders.append(folder);
        } catch (...) {
            fail(pending, std::current_exception());
            if (sqlite3_get_autocommit(FWriteDb)) {
                lost = pending->Error;
                for (PendingStore *earlier : placed)
                    fail(earlier, lost);
                placed.clear();
                continue;
            }
            try {
                ExecOn(FWriteDb, "ROLLBACK TO upload");
                ExecOn(FWriteDb, "RELEASE upload");
            } catch (...) {
            }
        }
    }
    if (lost) {
        keepMarks();
        return;
    }
    // The files, their names and new folders are synced while the rows that name them are
    // committed: one round of flushes instead of two. Nobody is answered before both ended, and
    // the rows stay marked unsynced until a later batch, so a power cut in between is caught at
    // the next start. A new attachment's first file started its own syncs (Store); here are the
    // others, which this committer just put in place. A file or folder that cannot be synced
    // fails them all: the disk is failing, and their durability can no longer be told apart.
    QStringList files;
    std::vector<PendingStore *> ownSyncs;
    for (PendingStore *pending : placed) {
        if (pending->Syncs || pending->Forget)
            continue;
        files.append(pending->File.Path);
        ownSyncs.push_back(pending);
    }
    if (newFolder)
        folders.append(FilesDir());
    bool committed = false;
    try {
        FSync.SyncTogether(files, folders, [&] {
            ExecOn(FWriteDb, "COMMIT");
            committed = true;
        });
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!committed) {
            RollBack(FWriteDb);
            keepMarks();
            for (PendingStore *pending : placed)
                fail(pending, error);
            return;
        }
        // Committed; only the rows whose syncs failed here are taken out again.
        const bool keepFiles = !ForgetPlaced(ownSyncs); // rows that stayed must keep their files
        for (PendingStore *pending : ownSyncs) {
            pending->Error = error;
            if (!keepFiles)
                RemoveUpload(pending->File, pending->TempPath, pending->Moved);
        }
        return;
    }
    std::lock_guard lock(FSyncedLock);
    for (const PendingStore *pending : ownSyncs)
        FSynced.append({pending->File.Key, pending->File.Current});
}

void FileStore::DeleteRow(const StoredFile &file)
{
    Statement row(FWriteDb, "DELETE FROM files WHERE key = ? AND current = ?");
    row.Bind(1, file.Key).Bind(2, file.Current);
    row.Step();
    Statement mark(FWriteDb, "DELETE FROM unsynced_files WHERE key = ? AND current = ?");
    mark.Bind(1, file.Key).Bind(2, file.Current);
    mark.Step();
    Statement empty(FWriteDb, "DELETE FROM attachments WHERE key = ?1 AND NOT EXISTS"
                              " (SELECT 1 FROM files WHERE key = ?1)");
    empty.Bind(1, file.Key);
    empty.Step();
}

bool FileStore::ForgetPlaced(const std::vector<PendingStore *> &placed)
{
    if (placed.empty())
        return true;
    try {
        ExecOn(FWriteDb, "BEGIN IMMEDIATE");
        for (const PendingStore *pending : placed)
            DeleteRow(pending->File);
        ExecOn(FWriteDb, "COMMIT");
        return true;
    } catch (...) {
        RollBack(FWriteDb);
        return false;
    }
}

void FileStore::Place(PendingStore &pending, bool &newFolder)
{
    StoredFile &file = pending.File;
    file.Stored = QDateTime::currentDateTimeUtc();
    const QString stamp = file.Stored.toString(Qt::ISODateWithMs);
    {
        Statement find(FWriteDb, "SELECT key, empresa FROM attachments WHERE guid = ?");
        find.Bind(1, file.Guid);
        if (find.Step()) {
            if (pending.Moved)
                throw EStoreError("el GUID nuevo ya pertenece a otro anexo");
            if (find.Int(1) != file.Empresa)
                throw EStoreError("el GUID pertenece a otra empresa");
            file.Key = find.Int(0);
        } else {
            Statement insert(FWriteDb, "INSERT INTO attachments (guid, empresa, created) VALUES (?, ?, ?)");
            insert.Bind(1, file.Guid).Bind(2, file.Empresa).Bind(3, stamp);
            insert.Step();
            file.Key = sqlite3_last_insert_rowid(FWriteDb);
        }
    }
    if (pending.Moved) {
        newFolder = true;
        InsertFileRow(file, stamp);
        return;
    }
    {
        Statement next(FWriteDb, "SELECT COALESCE(MAX(current), 0) + 1 FROM files WHERE key = ?");
        next.Bind(1, file.Key);
        next.Step();
        file.Current = next.Int(0);
    }
    const QString path = FilePath(file.Guid, file.Current);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0 && errno != EEXIST)
            ThrowSystemError("no se pudo crear la carpeta del anexo", errno);
        newFolder = true;
    }
    // A file left by an earlier, uncommitted attempt is replaced.
    if (::rename(QFile::encodeName(pending.TempPath).constData(), QFile::encodeName(path).constData()) != 0)
        ThrowSystemError("no se pudo guardar el archivo", errno);
    file.Path = path;
    InsertFileRow(file, stamp);
}

void FileStore::InsertFileRow(const StoredFile &file, const QString &stamp)
{
    Statement insert(FWriteDb,
                     "INSERT INTO files (key, current, empresa, tabla, programa, llave, archivo, tipo,"
                     " size, sha256, stored) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, file.Key).Bind(2, file.Current).Bind(3, file.Empresa).Bind(4, file.Tabla);
    insert.Bind(5, file.Programa).Bind(6, file.Llave).Bind(7, file.Archivo).Bind(8, file.Tipo);
    insert.Bind(9, file.Size).Bind(10, file.Sha256).Bind(11, stamp);
    insert.Step();
    Statement mark(FWriteDb, "INSERT OR REPLACE INTO unsynced_files (key, current) VALUES (?, ?)");
    mark.Bind(1, file.Key).Bind(2, file.Current);
    mark.Step();
}

QList<StoredFile> FileStore::FilesOf(qint32 empresa, const QString &guid)
{
    QMutexLocker locker(&FLock);
    const QByteArray sql = QByteArray("SELECT ") + kFileColumns +
                           " FROM files f JOIN attachments a ON a.key = f.key"
                           " WHERE a.guid = ? AND a.empresa = ? ORDER BY f.current";
    Statement query(FDb, sql.constData());
    query.Bind(1, guid).Bind(2, empresa);
    QList<StoredFile> files;
    while (query.Step()) {
        StoredFile file = ReadFile(query);
        file.Path = FilePath(file.Guid, file.Current);
        files.append(file);
    }
    return files;
}

bool FileStore::Find(qint32 empresa, qint64 key, qint64 current, StoredFile &file)
{
    QMutexLocker locker(&FLock);
    return FindLocked(empresa, key, current, file);
}

bool FileStore::FindLocked(qint32 empresa, qint64 key, qint64 current, StoredFile &file)
{
    const QByteArray sql = QByteArray("SELECT ") + kFileColumns +
                           " FROM files f JOIN attachments a ON a.key = f.key"
                           " WHERE f.key = ? AND a.empresa = ? AND (f.current = ? OR ? = 0)"
                           " ORDER BY f.current DESC LIMIT 1";
    Statement query(FDb, sql.constData());
    query.Bind(1, key).Bind(2, empresa).Bind(3, current).Bind(4, current);
    if (!query.Step())
        return false;
    file = ReadFile(query);
    file.Path = FilePath(file.Guid, file.Current);
    return true;
}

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
    QDir(FilesDir() + u'/' + guid).removeRecursively();
    FReserve.Refill();
    return count;
}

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

namespace {
// True when the file at `path` has `size` bytes whose SHA-256 is `sha256` (hexadecimal; a row
// without one is checked by its size).
bool HasContent(const QString &path, qint64 size, const QString &sha256)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != size)
        return false;
    if (sha256.isEmpty())
        return true;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    return QString::fromLatin1(hash.result().toHex()) == sha256;
}
} // namespace

QStringList FileStore::RecheckUnsynced()
{
    QMutexLocker locker(&FLock);
    const QByteArray sql = QByteArray("SELECT ") + kFileColumns +
                           " FROM unsynced_files u JOIN files f ON f.key = u.key AND f.current = u.current"
                           " JOIN attachments a ON a.key = f.key ORDER BY f.key, f.current";
    QList<StoredFile> lost;
    {
        Statement query(FDb, sql.constData());
        while (query.Step()) {
            StoredFile file = ReadFile(query);
            file.Path = FilePath(file.Guid, file.Current);
            if (!HasContent(file.Path, file.Size, file.Sha256))
                lost.append(file);
        }
    }
    WithRoomToRemove([&] {
        Exec("BEGIN IMMEDIATE");
        try {
            for (const StoredFile &file : lost) {
                Statement row(FDb, "DELETE FROM files WHERE key = ? AND current = ?");
                row.Bind(1, file.Key).Bind(2, file.Current);
                row.Step();
                Statement empty(FDb, "DELETE FROM attachments WHERE key = ?1 AND NOT EXISTS"
                                     " (SELECT 1 FROM files WHERE key = ?1)");
                empty.Bind(1, file.Key);
                empty.Step();
            }
            Exec("DELETE FROM unsynced_files");
            Exec("COMMIT");
        } catch (...) {
            RollBack(FDb);
            throw;
        }
    });
    QStringList names;
    for (const StoredFile &file : lost) {
        QFile::remove(file.Path); // after its row: a crash in between leaves an orphan, removed next time
        names.append(file.Guid + u'/' + QString::number(file.Current));
    }
    FReserve.Refill();
    return names;
}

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
    const QByteArray sql = QByteArray("SELECT ") + kFileColumns +
                           " FROM files f JOIN attachments a ON a.key = f.key ORDER BY f.key, f.current";
    Statement query(FDb, sql.constData());
    while (query.Step()) {
        StoredFile file = ReadFile(query);
        file.Path = FilePath(file.Guid, file.Current);
        visit(file);
    }
}

} // namespace kferrox
