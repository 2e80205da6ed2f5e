#include "servers/docstore/StoreDatabase.h"

#include "core/PrivateFile.h"
#include "servers/docstore/StoreErrors.h"

#include <QFile>

#include <sqlite3.h>

#include <cerrno>

namespace kferrox {

void ThrowDatabaseError(sqlite3 *db, int rc, const std::string &message)
{
    int system = 0;
    if ((rc & 0xff) == SQLITE_FULL)
        system = ENOSPC;
    else if ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CANTOPEN)
        system = sqlite3_system_errno(db);
    std::string text = "base de datos del almacén: " + message;
    if (system != 0)
        text += ": " + SystemErrorText(system);
    throw EStoreError(text, system);
}

Statement::Statement(sqlite3 *db, const char *sql) : FDb(db)
{
    const int rc = sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr);
    if (rc != SQLITE_OK)
        Fail(rc);
}

Statement::~Statement()
{
    sqlite3_finalize(FStmt);
}

Statement &Statement::Bind(int index, qint64 value)
{
    sqlite3_bind_int64(FStmt, index, value);
    return *this;
}

Statement &Statement::Bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(FStmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

bool Statement::Step()
{
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        Fail(rc);
    return false;
}

qint64 Statement::Int(int column) const
{
    return sqlite3_column_int64(FStmt, column);
}

QString Statement::Text(int column) const
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(FStmt, column)),
                             sqlite3_column_bytes(FStmt, column));
}

void Statement::Fail(int rc) const
{
    ThrowDatabaseError(FDb, rc, sqlite3_errmsg(FDb));
}

sqlite3 *OpenDatabase(const QByteArray &path)
{
    sqlite3 *db = nullptr;
    MakePrivateFile(QFile::decodeName(path)); // it holds every stored file's owner and name
    if (sqlite3_open_v2(path.constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "sin memoria";
        sqlite3_close(db);
        throw EStoreError("no se pudo abrir " + path.toStdString() + ": " + message);
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

void RollBack(sqlite3 *db)
{
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void ExecOn(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        ThrowDatabaseError(db, rc, message);
    }
}

} // namespace kferrox
