/*
 * Keeps attachments as plain files under one data folder and their records in a SQLite database
 * beside them. Uploads pass from Store through FCommits to CommitBatch, which moves and records
 * several of them in one transaction on FWriteDb; lookups and removals use a second connection,
 * FDb, under FLock. The order of steps keeps the two sides in agreement: an upload's file is
 * synced before its row is committed, and a removal deletes the row before the file. A crash can
 * therefore leave a file without a row, but not a committed row whose file was still to be
 * written.
 */
#include "servers/docstore/FileStore.h"

#include "core/Console.h"
#include "servers/docstore/DurableSync.h"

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

// Gives the message in words followed by the symbolic name, such as "(ENOSPC)". strerrorname_np
// returns null for a number it does not know, and the number is then shown instead.
std::string SystemErrorText(int error)
{
    const QString words = SpanishSystemErrors(QString::fromLocal8Bit(std::strerror(error)));
    const char *name = ::strerrorname_np(error);
    return words.toStdString() + " (" + (name ? name : std::to_string(error)) + ')';
}

// The number travels inside the exception as well as in its text, so that WithRoomToRemove and the
// service can test for ENOSPC.
void ThrowSystemError(const std::string &what, int error)
{
    throw EStoreError(what + ": " + SystemErrorText(error), error);
}

namespace {

// SQLite's own words, and the system's error behind them: its "database or disk is full" is
// the disk's ENOSPC, which it does not pass on as an errno.
[[noreturn]] void ThrowDatabaseError(sqlite3 *db, int rc, const std::string &message)
{
    int system = 0;
    // An extended SQLite code keeps its primary code in the low byte: SQLITE_IOERR_WRITE is 778,
    // and 778 & 0xff is 10, SQLITE_IOERR. The mask makes the test work for both forms.
    if ((rc & 0xff) == SQLITE_FULL)
        system = ENOSPC;
    else if ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CANTOPEN)
        system = sqlite3_system_errno(db);
    std::string text = "base de datos del almacén: " + message;
    if (system != 0)
        text += ": " + SystemErrorText(system);
    throw EStoreError(text, system);
}

// One prepared statement, finalised when it goes.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) : FDb(db)
    {
        // When this fails SQLite leaves FStmt null, so nothing is lost although the destructor
        // does not run after a throw in the constructor.
        const int rc = sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr);
        if (rc != SQLITE_OK)
            Fail(rc);
    }
    ~Statement() { sqlite3_finalize(FStmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Parameters are counted from 1, while the columns read by Int and Text are counted from 0.
    Statement &Bind(int index, qint64 value)
    {
        sqlite3_bind_int64(FStmt, index, value);
        return *this;
    }
    Statement &Bind(int index, const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because the UTF-8 bytes
        // are gone when this method returns.
        sqlite3_bind_text(FStmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True means that a row is ready to read, false that the statement has finished. For an INSERT
    // or DELETE false is therefore the success; failures throw.
    bool Step()
    {
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            Fail(rc);
        return false;
    }
    qint64 Int(int column) const { return sqlite3_column_int64(FStmt, column); }
    QString Text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(FStmt, column)),
                                 sqlite3_column_bytes(FStmt, column));
    }

private:
    [[noreturn]] void Fail(int rc) const { ThrowDatabaseError(FDb, rc, sqlite3_errmsg(FDb)); }
    sqlite3 *FDb;
    sqlite3_stmt *FStmt = nullptr;
};

sqlite3 *OpenDatabase(const QByteArray &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it still has to be closed.
        // The message is copied first because it belongs to that handle.
        const std::string message = db ? sqlite3_errmsg(db) : "sin memoria";
        sqlite3_close(db);
        throw EStoreError("no se pudo abrir " + path.toStdString() + ": " + message);
    }
    // The store writes through two connections. One that finds the database locked by the other
    // waits up to 5000 ms before it fails.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Ends the open transaction, if SQLite has not ended it already (it does on a full disk); its
// own failure would only hide the error that made the caller roll back.
void RollBack(sqlite3 *db)
{
    // Autocommit is off only while a transaction is open, so this does nothing when SQLite has
    // already rolled back.
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void ExecOn(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // Copied before the buffer is freed on the next line.
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        ThrowDatabaseError(db, rc, message);
    }
}

// ReadFile takes these columns by position, so a change to the order here must be made there too.
// The aliases f and a oblige each query to join files as f and attachments as a.
constexpr const char *kFileColumns =
    "f.key, f.current, a.guid, f.empresa, f.tabla, f.programa, f.llave, f.archivo, f.tipo, f.size, f.sha256, "
    "f.stored";

// Leaves Path empty, as it is not stored: the callers work it out from the GUID and the number.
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
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor, and with
    // it the lock.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowSystemError("no se pudo abrir " + path.toStdString(), errno);
    // The lock belongs to the open descriptor and not to the file's existence. The kernel drops it
    // when the process ends, even after a crash, so a docstore.lock left on disk does not block
    // the next start.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw EStoreError("otro almacén de documentos ya usa la carpeta de datos " + dataDir.toStdString() +
                          ": deténgalo o indique otra carpeta");
    }
    return fd;
}
} // namespace

FileStore::FileStore(const QString &dataDir)
    : FDataDir(QDir(dataDir).absolutePath()), FReserve(FDataDir + u"/space.reserve"_s, kReservedBytes)
{
    // The folders come first because the lock file lives in one of them, and the lock comes before
    // the reserve and the database so that a second store is turned away before it touches either.
    QDir dir;
    if (!dir.mkpath(FilesDir()) || !dir.mkpath(TempDir()))
        throw EStoreError("no se pudo crear la carpeta de datos " + FDataDir.toStdString());
    FLockFd = LockDataDir(FDataDir);
    FReserve.Refill(); // on a full disk it waits for the next removal
    const QByteArray dbPath = QFile::encodeName(FDataDir + u"/docstore.sqlite"_s);
    try {
        // A constructor that throws gets no destructor call, so the descriptor is closed by hand
        // to release the lock.
        FDb = OpenDatabase(dbPath);
    } catch (...) {
        ::close(FLockFd);
        throw;
    }
    // With WAL, lookups on FDb go on while an upload's transaction is open on FWriteDb. The mode
    // is stored in the database file, so one connection sets it for both; the other two settings
    // belong to a connection and are repeated for FWriteDb.
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec("PRAGMA foreign_keys=ON");
    // AUTOINCREMENT keeps SQLite from giving out the key of a deleted attachment again, so an old
    // key held by a client cannot come to mean someone else's files.
    Exec("CREATE TABLE IF NOT EXISTS attachments ("
         " key INTEGER PRIMARY KEY AUTOINCREMENT,"
         " guid TEXT NOT NULL UNIQUE,"
         " empresa INTEGER NOT NULL,"
         " created TEXT NOT NULL)");
    // The reference to attachments has no cascade: the files of an attachment must be deleted
    // before its own row, as DropAll does.
    Exec("CREATE TABLE IF NOT EXISTS files ("
         " key INTEGER NOT NULL REFERENCES attachments(key),"
         " current INTEGER NOT NULL,"
         " empresa INTEGER NOT NULL,"
         " tabla TEXT NOT NULL, programa TEXT NOT NULL, llave TEXT NOT NULL, archivo TEXT NOT NULL,"
         " tipo INTEGER NOT NULL, size INTEGER NOT NULL, sha256 TEXT NOT NULL, stored TEXT NOT NULL,"
         " PRIMARY KEY (key, current))");
    try {
        // A connection of its own keeps a batch's open transaction apart from the statements that
        // run on FDb, which would otherwise become part of it.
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
    // Both connections are closed before the lock is released, so another store cannot start on
    // the folder while this one still has the database open.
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

// Runs on FDb only; statements for the upload connection go through ExecOn.
void FileStore::Exec(const char *sql)
{
    ExecOn(FDb, sql);
}

QString FileStore::FilePath(const QString &guid, qint64 current) const
{
    // The GUID was parsed and written canonically by the service: it names a folder safely.
    return FilesDir() + u'/' + guid + u'/' + QString::number(current);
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

// The batch works on a pointer to this local object, so Submit must not return before CommitBatch
// has dealt with it. The result comes back in the object itself: an error to throw on this thread,
// or the file with its key, number and path.
StoredFile FileStore::Store(StoredFile file, const QString &tempPath)
{
    PendingStore pending{std::move(file), tempPath, nullptr};
    FCommits.Submit(pending, [this](GroupCommit<PendingStore>::Batch &batch) { CommitBatch(batch); });
    if (pending.Error)
        std::rethrow_exception(pending.Error);
    return pending.File;
}

namespace {
// The temporary file was handed over: it goes, wherever it got to.
void RemoveUpload(const StoredFile &file, const QString &tempPath)
{
    // Place sets Path only after the rename. A set Path with the temporary file gone therefore
    // means the upload had been moved, and it is removed from there; in the other cases it is
    // still at tempPath.
    if (!file.Path.isEmpty() && !QFile::exists(tempPath))
        QFile::remove(file.Path);
    else
        QFile::remove(tempPath);
}
} // namespace

// Settles a whole batch in one transaction and reports through each upload's Error, since the
// waiting callers each need their own result. A failure confined to one upload stays with it,
// while a failed sync or commit, or a transaction lost half way, fails the uploads already placed
// as well.
void FileStore::CommitBatch(GroupCommit<PendingStore>::Batch &batch)
{
    try {
        // IMMEDIATE takes the write lock at once. Any wait for a removal on FDb happens here,
        // before a file has been moved, and not in the middle of the batch.
        ExecOn(FWriteDb, "BEGIN IMMEDIATE");
    } catch (...) {
        for (PendingStore *pending : batch) {
            pending->Error = std::current_exception();
            RemoveUpload(pending->File, pending->TempPath);
        }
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
            pending->Error = lost;
            RemoveUpload(pending->File, pending->TempPath);
            continue;
        }
        try {
            ExecOn(FWriteDb, "SAVEPOINT upload");
        } catch (...) {
            pending->Error = std::current_exception();
            RemoveUpload(pending->File, pending->TempPath);
            continue;
        }
        try {
            Place(pending->File, pending->TempPath, newFolder);
            // Releasing the savepoint only merges its rows into the surrounding transaction.
            // Nothing is durable before the COMMIT at the end.
            ExecOn(FWriteDb, "RELEASE upload");
            placed.push_back(pending);
            const QString folder = QFileInfo(pending->File.Path).absolutePath();
            if (!folders.contains(folder))
                folders.append(folder);
        } catch (...) {
            pending->Error = std::current_exception();
            RemoveUpload(pending->File, pending->TempPath);
            // Autocommit back on means the whole transaction is gone, not just this upload. In a
            // batch of three where the second fills the disk, the first loses its row and its file
            // is deleted, the second keeps its own error, and the third is refused without being
            // tried.
            if (sqlite3_get_autocommit(FWriteDb)) {
                lost = pending->Error;
                for (PendingStore *earlier : placed) {
                    earlier->Error = lost;
                    QFile::remove(earlier->File.Path);
                }
                placed.clear();
                continue;
            }
            try {
                // ROLLBACK TO undoes the rows but leaves the savepoint open, so RELEASE has to
                // follow before the next upload opens one with the same name.
                ExecOn(FWriteDb, "ROLLBACK TO upload");
                ExecOn(FWriteDb, "RELEASE upload");
            } catch (...) {
            }
        }
    }
    // The transaction no longer exists and each upload already has its error, so there is nothing
    // to sync or commit.
    if (lost)
        return;
    try {
        // The files, their names and new folders reach the disk, all in one round, before the
        // rows that name them. A file or folder that cannot be synced fails its whole batch: the
        // disk is failing, and the others' durability can no longer be told apart.
        QStringList files;
        for (const PendingStore *pending : placed)
            files.append(pending->File.Path);
        // A new attachment folder is itself a name inside the files folder, which needs a sync of
        // its own only when such a folder was made.
        if (newFolder)
            folders.append(FilesDir());
        SyncTogether(files, folders);
        // Only now do the rows become visible to FDb, at a point where the files they name are
        // already on disk.
        ExecOn(FWriteDb, "COMMIT");
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The rows go before the files, so no committed row is left pointing at a file that is
        // about to be deleted.
        RollBack(FWriteDb);
        for (PendingStore *pending : placed) {
            pending->Error = error;
            QFile::remove(pending->File.Path);
        }
    }
}

// Gives the upload its key and number, moves its file and adds its row, all inside the caller's
// savepoint. It does not clean up when it throws: CommitBatch undoes the rows and removes the
// file.
void FileStore::Place(StoredFile &file, const QString &tempPath, bool &newFolder)
{
    file.Stored = QDateTime::currentDateTimeUtc();
    const QString stamp = file.Stored.toString(Qt::ISODateWithMs);
    {
        // Runs on the connection that holds the transaction, so it also sees rows from earlier in
        // the batch. If two uploads bring the same new GUID, the first inserts the attachment and
        // the second finds it; they become files 1 and 2.
        Statement find(FWriteDb, "SELECT key, empresa FROM attachments WHERE guid = ?");
        find.Bind(1, file.Guid);
        if (find.Step()) {
            if (find.Int(1) != file.Empresa)
                throw EStoreError("el GUID pertenece a otra empresa");
            file.Key = find.Int(0);
        } else {
            Statement insert(FWriteDb, "INSERT INTO attachments (guid, empresa, created) VALUES (?, ?, ?)");
            insert.Bind(1, file.Guid).Bind(2, file.Empresa).Bind(3, stamp);
            insert.Step();
            // The key column is the table's rowid, so this is the new key. It must be read before
            // another insert on this connection.
            file.Key = sqlite3_last_insert_rowid(FWriteDb);
        }
    }
    {
        // One above the highest number in use, or 1 for an attachment without files, where MAX is
        // null. Files 1, 2 and 5 lead to 6: gaps are not filled, but the number of a dropped last
        // file is used again.
        Statement next(FWriteDb, "SELECT COALESCE(MAX(current), 0) + 1 FROM files WHERE key = ?");
        next.Bind(1, file.Key);
        next.Step();
        file.Current = next.Int(0);
    }
    const QString path = FilePath(file.Guid, file.Current);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        // EEXIST is accepted because a folder that is already there serves just as well; the
        // rename below needs nothing more.
        if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0 && errno != EEXIST)
            ThrowSystemError("no se pudo crear la carpeta del anexo", errno);
        // Set but never cleared here, so one new folder anywhere in the batch is enough to have
        // the parent folder synced.
        newFolder = true;
    }
    // A file left by an earlier, uncommitted attempt is replaced.
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(path).constData()) != 0)
        ThrowSystemError("no se pudo guardar el archivo", errno);
    file.Path = path;
    // The row comes after the move, so a failed rename leaves no file record to undo.
    Statement insert(FWriteDb,
                     "INSERT INTO files (key, current, empresa, tabla, programa, llave, archivo, tipo,"
                     " size, sha256, stored) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, file.Key).Bind(2, file.Current).Bind(3, file.Empresa).Bind(4, file.Tabla);
    insert.Bind(5, file.Programa).Bind(6, file.Llave).Bind(7, file.Archivo).Bind(8, file.Tipo);
    insert.Bind(9, file.Size).Bind(10, file.Sha256).Bind(11, stamp);
    insert.Step();
}

// Returns the files in ascending order of number, or an empty list when the GUID is unknown or
// belongs to another company. Uploads still in an open batch do not appear.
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

// Only takes the lock; the query is in FindLocked, which Drop calls directly because it already
// holds FLock.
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
    // The number is bound twice. When it is 0 the second half of the condition accepts each file
    // and the descending order picks the highest; otherwise only the exact number matches. With
    // files 1, 2 and 4, asking for 0 gives 4, 2 gives 2 and 3 gives nothing.
    query.Bind(1, key).Bind(2, empresa).Bind(3, current).Bind(4, current);
    if (!query.Step())
        return false;
    file = ReadFile(query);
    file.Path = FilePath(file.Guid, file.Current);
    return true;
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

// Returns the number of file rows deleted, which can be 0, or -1 when the company has no
// attachment with that key.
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
        // Both deletions share a transaction, so an attachment does not lose its files and keep
        // its own row if the second one fails.
        Exec("BEGIN IMMEDIATE");
        try {
            Statement remove(FDb, "DELETE FROM files WHERE key = ?");
            remove.Bind(1, key);
            remove.Step();
            // Must be read before the next DELETE, which would replace the count with its own.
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
    // The folder goes only after the commit, in the same order as in Drop.
    QDir(FilesDir() + u'/' + guid).removeRecursively();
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

// Visits the files by key and then by number. FLock is held and the query is open throughout, so
// visit should be brief and must not call back into methods that take the lock.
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
