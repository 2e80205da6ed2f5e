#include "servers/docstore/StoreBackup.h"

#include "core/PrivateFile.h"
#include "servers/docstore/FileStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <sqlite3.h>

#include <memory>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

const QString kDatabase = u"docstore.sqlite"_s;

// Marked noreturn so that callers can go on after a failed check without a return of their own.
[[noreturn]] void Fail(const QString &text)
{
    throw EStoreError(text.toStdString());
}

// sqlite3_close refuses to close a connection that still has unfinalized statements, so statements
// must be finalized before their Db goes out of scope, also on the way to a Fail.
struct Closer {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, Closer>;

Db Open(const QString &path, int flags)
{
    sqlite3 *db = nullptr;
    if (flags & SQLITE_OPEN_CREATE)
        MakePrivateFile(path); // a copy of the store's database is as private as the database
    const int result = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    Db owned(db);
    if (result != SQLITE_OK)
        Fail(u"no se pudo abrir %1: %2"_s.arg(path,
                                              QString::fromUtf8(db ? sqlite3_errmsg(db) : "sin memoria")));
    sqlite3_busy_timeout(db, 10000);
    return owned;
}

void Exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The text belongs to SQLite and Fail does not return, so it is copied and freed first.
        const QString message = QString::fromUtf8(error ? error : "error desconocido");
        sqlite3_free(error);
        Fail(u"base de datos de la copia: "_s + message);
    }
}

// One consistent snapshot of `from` into `to` while others may be writing to `from`.
void CopyDatabase(const QString &from, const QString &to)
{
    const Db source = Open(from, SQLITE_OPEN_READONLY);
    const Db target = Open(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // When the backup cannot start, SQLite leaves the error in the destination connection, which
    // is why the message is read from target and not from source.
    sqlite3_backup *backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!backup)
        Fail(u"no se pudo copiar %1: %2"_s.arg(from, QString::fromUtf8(sqlite3_errmsg(target.get()))));
    int result = SQLITE_OK;
    // All pages in one step: a snapshot taken page by page could mix two states.
    do {
        // A count of -1 asks for all remaining pages. Success ends in SQLITE_DONE, not SQLITE_OK;
        // a busy or locked database is tried again after 50 ms, with no limit on the number of
        // tries, and any other code ends the loop.
        result = sqlite3_backup_step(backup, -1);
        if (result == SQLITE_BUSY || result == SQLITE_LOCKED)
            sqlite3_sleep(50);
    } while (result == SQLITE_OK || result == SQLITE_BUSY || result == SQLITE_LOCKED);
    // Finishing comes before the check so that the backup object is released on failure too. The
    // message is then made from the saved step result.
    sqlite3_backup_finish(backup);
    if (result != SQLITE_DONE)
        Fail(u"no se pudo copiar %1: %2"_s.arg(from, QString::fromUtf8(sqlite3_errstr(result))));
}

struct FileRow {
    qint64 Key = 0;
    qint64 Current = 0;
    QString Guid;
    QString Sha256;
};

// Reads the whole list into memory before returning. BackupStore relies on this: it deletes rows
// from the same table while it walks the list, which must not disturb a running query.
QList<FileRow> FilesOf(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    // Preparing fails when the tables or columns do not exist, so this also rejects a SQLite file
    // that is not a store's. The join leaves out rows in files that have no attachment with their
    // key.
    if (sqlite3_prepare_v2(db,
                           "SELECT f.key, f.current, a.guid, f.sha256 FROM files f JOIN attachments a"
                           " ON a.key = f.key ORDER BY f.key, f.current",
                           -1, &statement, nullptr) != SQLITE_OK)
        Fail(u"la copia no es la base de datos de un almacén: "_s + QString::fromUtf8(sqlite3_errmsg(db)));
    QList<FileRow> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        FileRow row;
        row.Key = sqlite3_column_int64(statement, 0);
        row.Current = sqlite3_column_int64(statement, 1);
        row.Guid = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 2)));
        row.Sha256 = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 3)));
        rows.append(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

// The path is relative because both folders share one layout: the same result is joined to the
// source folder and to the destination folder. A row with Current 3 gives files/<GUID>/3.
QString RelativePath(const FileRow &row)
{
    // GUIDs come from the store's own rows: written canonically, they name a folder safely.
    return u"files/%1/%2"_s.arg(row.Guid).arg(row.Current);
}

// Copies one file, hashing what it writes. False when the source no longer exists.
bool CopyChecked(const QString &from, const QString &to, const QString &sha256, qint64 &bytes)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        // Only a file that is gone gives false, which the callers treat in their own ways. One
        // that exists but cannot be opened is an error, or a backup would silently drop it.
        if (!source.exists())
            return false;
        Fail(u"no se pudo leer %1: %2"_s.arg(from, source.errorString()));
    }
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        Fail(u"no se pudo crear la carpeta de %1"_s.arg(to));
    // QSaveFile writes to a temporary file and puts it under the final name on commit. An
    // exception before that, a wrong checksum included, leaves nothing at the destination path.
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        Fail(u"no se pudo escribir %1: %2"_s.arg(to, target.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // One buffer of 1 MiB is reused for the whole file, so memory use does not grow with the
    // file's size.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 count = source.read(buffer.data(), buffer.size());
        if (count < 0)
            Fail(u"no se pudo leer %1: %2"_s.arg(from, source.errorString()));
        if (count == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), count));
        if (target.write(buffer.constData(), count) != count)
            Fail(u"no se pudo escribir %1: %2"_s.arg(to, target.errorString()));
        bytes += count;
    }
    // toHex writes lower-case digits and the comparison is exact, so the stored sum has to be
    // lower-case hexadecimal. The check comes before commit, so damaged bytes do not reach the
    // final name.
    if (QString::fromLatin1(hash.result().toHex()) != sha256)
        Fail(u"%1 no coincide con su suma SHA-256: el archivo está dañado; no se copió"_s.arg(from));
    if (!target.commit())
        Fail(u"no se pudo escribir %1: %2"_s.arg(to, target.errorString()));
    return true;
}

// A missing folder is fine and is created here; one with content is refused before anything is
// written to it.
void RequireEmpty(const QString &dir, const QString &what)
{
    const QDir folder(dir);
    if (folder.exists() && !folder.isEmpty())
        Fail(
            u"la carpeta %1 de %2 no está vacía: elija una nueva o vacía para no mezclar dos almacenes"_s.arg(
                dir, what));
    if (!QDir().mkpath(dir))
        Fail(u"no se pudo crear la carpeta %1"_s.arg(dir));
}

} // namespace

BackupSummary BackupStore(const QString &dataDir, const QString &backupDir)
{
    const QString database = QDir(dataDir).filePath(kDatabase);
    if (!QFileInfo::exists(database))
        Fail(u"%1 no es la carpeta de un almacén: falta %2"_s.arg(dataDir, kDatabase));
    RequireEmpty(backupDir, u"la copia"_s);
    // The working name differs from docstore.sqlite, the name that both BackupStore and
    // RestoreStore look for to recognise a complete folder.
    const QString partial = QDir(backupDir).filePath(kDatabase + u".parcial"_s);
    CopyDatabase(database, partial);

    BackupSummary summary;
    {
        // Opened for writing because the journal mode and the rows of vanished files are changed.
        // The enclosing block closes the connection before the file is renamed.
        const Db copy = Open(partial, SQLITE_OPEN_READWRITE);
        // The journal mode is stored in the database and comes along with the copied pages.
        // Leaving write-ahead mode keeps the copy in a single file, so the later rename does not
        // part it from a log holding some of its changes.
        Exec(copy.get(), "PRAGMA journal_mode=DELETE");
        for (const FileRow &row : FilesOf(copy.get())) {
            const QString relative = RelativePath(row);
            if (CopyChecked(QDir(dataDir).filePath(relative), QDir(backupDir).filePath(relative), row.Sha256,
                            summary.Bytes)) {
                ++summary.Files;
                continue;
            }
            // Removed after the snapshot: the copy then shows the store as it is now.
            sqlite3_stmt *remove = nullptr;
            sqlite3_prepare_v2(copy.get(), "DELETE FROM files WHERE key = ? AND current = ?", -1, &remove,
                               nullptr);
            // Key and Current together pick out the one file; other files of the same attachment
            // keep their rows.
            sqlite3_bind_int64(remove, 1, row.Key);
            sqlite3_bind_int64(remove, 2, row.Current);
            const int result = sqlite3_step(remove);
            sqlite3_finalize(remove);
            if (result != SQLITE_DONE)
                Fail(u"base de datos de la copia: "_s + QString::fromUtf8(sqlite3_errmsg(copy.get())));
            ++summary.Vanished;
        }
    }
    // The database arrives last: a backup without it is visibly unfinished.
    if (!QFile::rename(partial, QDir(backupDir).filePath(kDatabase)))
        Fail(u"no se pudo completar la copia en %1"_s.arg(backupDir));
    return summary;
}

BackupSummary RestoreStore(const QString &backupDir, const QString &dataDir)
{
    const QString database = QDir(backupDir).filePath(kDatabase);
    if (!QFileInfo::exists(database))
        Fail(u"%1 no es una copia completa de un almacén: falta %2"_s.arg(backupDir, kDatabase));
    RequireEmpty(dataDir, u"datos"_s);
    const QString partial = QDir(dataDir).filePath(kDatabase + u".parcial"_s);
    CopyDatabase(database, partial);
    BackupSummary summary;
    {
        // Read-only, since a restore takes the rows as they are. Unlike in BackupStore, a file
        // that is not there is an error: a finished backup has had the rows of vanished files
        // removed.
        const Db copy = Open(partial, SQLITE_OPEN_READONLY);
        for (const FileRow &row : FilesOf(copy.get())) {
            const QString relative = RelativePath(row);
            if (!CopyChecked(QDir(backupDir).filePath(relative), QDir(dataDir).filePath(relative), row.Sha256,
                             summary.Bytes))
                Fail(u"a la copia le falta %1: no está completa"_s.arg(QDir(backupDir).filePath(relative)));
            ++summary.Files;
        }
    }
    if (!QFile::rename(partial, QDir(dataDir).filePath(kDatabase)))
        Fail(u"no se pudo completar la restauración en %1"_s.arg(dataDir));
    return summary;
}

} // namespace kferrox
