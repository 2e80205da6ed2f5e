#pragma once
// The server's database: one connection per thread (QtSql connections belong to the thread
// that opened them), opened on first use, and the scopes that every statement runs in:
// read-only for provider queries, one transaction for writes. On SQLite writes are also
// serialised inside the process; the connection runs in WAL mode with a busy timeout.

#include "servers/appserver/DatabaseConfig.h"
#include "servers/appserver/ModuleRights.h"
#include "servers/appserver/SqliteGuard.h"

#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

namespace kferrox::appserver {

// The table that holds the login credentials: only the login may read it.
inline const QString kCredentialsTable = QStringLiteral("GN_CLAVE");
// The login's failure bookkeeping: the server's own, like the credentials.
inline const QString kLoginFailuresTable = QStringLiteral("GN_INTEN");

class Database {
public:
    explicit Database(DatabaseConfig config);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const DatabaseConfig &Config() const { return FConfig; }
    SqlEngine Engine() const { return FConfig.engine; }

    // This thread's connection. Throws EDatabaseError when it cannot be opened.
    QSqlDatabase Connection();

    // PostgreSQL: checks whether the reader and writer roles exist and may be taken, so that
    // reads and writes run without access to the credentials. Returns a warning otherwise.
    QString DetectRoles();
    // PostgreSQL: creates the two roles (when allowed) and grants them every table but the
    // credentials. Returns a warning when the roles cannot be created.
    QString InstallRoles();

    // Runs one statement without parameters; throws EDatabaseError with the database's text.
    static void Exec(QSqlDatabase &db, const QString &sql);

private:
    friend class ReadOnlyScope;
    friend class WriteTransaction;
    QSqlDatabase Open(const QString &connectionName);

    DatabaseConfig FConfig;
    quint64 FId;
    std::mutex FWriteMutex; // SQLite: one writer at a time
    std::atomic<bool> FUseRoles{false};
};

// Provider queries: SQLite runs them with query_only on, PostgreSQL in a READ ONLY
// transaction under the reader role.
class ReadOnlyScope {
public:
    ReadOnlyScope(Database &database, QSqlDatabase &db);
    ~ReadOnlyScope();
    ReadOnlyScope(const ReadOnlyScope &) = delete;
    ReadOnlyScope &operator=(const ReadOnlyScope &) = delete;

private:
    Database &FDatabase;
    QSqlDatabase &FDb;
};

// One write transaction (SQLite: BEGIN IMMEDIATE under the process-wide writer lock;
// PostgreSQL: under the writer role). Rolled back unless committed.
class WriteTransaction {
public:
    WriteTransaction(Database &database, QSqlDatabase &db, bool privileged = false);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    void Commit();
    // Savepoints let one failing record be undone while the others stay.
    void Savepoint(const QString &name);
    void RollbackTo(const QString &name);
    void Release(const QString &name);

private:
    std::unique_lock<std::mutex> FLock;
    QSqlDatabase &FDb;
    bool FOpen = false;
};

// The module's statements of one session: a provider's query (read) or the changes of
// EjecutarSQL and of an apply (one write transaction). The user's rights are read first: a user
// without companies is refused (WireError::Forbidden). The database then holds every statement
// to them by its own means (SqliteGuard on SQLite; on PostgreSQL the reader and writer roles).
class ModuleAccess {
public:
    enum class Mode { Read, Write };
    ModuleAccess(Database &database, const QString &user, Mode mode);
    ~ModuleAccess();
    ModuleAccess(const ModuleAccess &) = delete;
    ModuleAccess &operator=(const ModuleAccess &) = delete;

    QSqlDatabase &Db() { return FDb; }
    const SessionRights &Rights() const { return FRights; }
    SqlEngine Engine() const { return FDatabase.Engine(); }

    // SQLite: rows changed on the connection so far, the views' triggers included (a change
    // through a view counts nowhere else). PostgreSQL: -1, the statement's own count holds.
    qint64 ChangeCounter();

    void Commit();
    void Savepoint(const QString &name);
    void RollbackTo(const QString &name);
    void Release(const QString &name);

private:
    void ServerExec(const QString &sql);

    Database &FDatabase;
    QSqlDatabase FDb;
    SessionRights FRights;
    std::optional<WriteTransaction> FTransaction;
    std::optional<ReadOnlyScope> FReadOnly;
    std::optional<SqliteModuleStatements> FStatements;
};

// While alive, this thread's statements may read and write the credentials and the login
// failures tables.
class CredentialsAccess {
public:
    CredentialsAccess();
    ~CredentialsAccess();
};

} // namespace kferrox::appserver
