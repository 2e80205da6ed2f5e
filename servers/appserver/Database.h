#pragma once
// The server's database: one connection per thread (QtSql connections belong to the thread
// that opened them), opened on first use, and the scopes that every statement runs in:
// read-only for provider queries, one transaction for writes. On SQLite writes are also
// serialised inside the process; the connection runs in WAL mode with a busy timeout.

#include "servers/appserver/DatabaseConfig.h"
#include "servers/appserver/ModuleRights.h"
#include "servers/appserver/SqliteGuard.h"
#include "servers/appserver/StatementDeadline.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace kferrox::appserver {

// The table that holds the login credentials: only the login may read it.
inline const QString kCredentialsTable = QStringLiteral("GN_CLAVE");
// The login's failure bookkeeping: the server's own, like the credentials.
inline const QString kLoginFailuresTable = QStringLiteral("GN_INTEN");
// PostgreSQL: the open sessions of every server of the database (PgSessionStore).
inline const QString kSessionsTable = QStringLiteral("GN_SESIO");

class Database {
public:
    explicit Database(DatabaseConfig config);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    const DatabaseConfig &Config() const { return FConfig; }
    SqlEngine Engine() const { return FConfig.engine; }

    // This thread's connection of the server itself (PostgreSQL: the database's owner). Throws
    // EDatabaseError when it cannot be opened.
    QSqlDatabase Connection();
    // This thread's connection for the module's statements of `user`'s sessions: on PostgreSQL
    // logged in as the user's own session role (PgRights), on SQLite the same as Connection().
    QSqlDatabase SessionConnection(const QString &user);

    // PostgreSQL: whether the session roles can be managed and the grants and policies are in
    // place; what is missing otherwise (the server does not serve without them).
    QString DetectRoles();
    // PostgreSQL: the group role, its grants and the row-level security (PgRights::Install).
    // Returns a warning when they cannot be set up.
    QString InstallRoles();
    // PostgreSQL: at a login, the user's session role exists and reaches the tables exactly when
    // the user has companies.
    void PrepareSessionRole(const QString &user, bool hasCompanies);

    // PostgreSQL restarted, or the network dropped: whether one of this thread's connections
    // has found itself cut off from its server, and the same with those connections dropped, so
    // that the next statement opens fresh ones. (A kept connection is also checked each time it
    // is handed out; these catch one that broke while in use.)
    bool HasBrokenConnection();
    bool DropBrokenConnections();
    // COMMITs this thread has sent so far: a call that sent none applied nothing when its
    // connection broke, since the server rolls back what a lost session left open.
    static quint64 CommitsSent();

    // Runs one statement without parameters; throws EDatabaseError with the database's text.
    static void Exec(QSqlDatabase &db, const QString &sql);
    // As Exec, for a statement this connection runs again and again (SQLite: BEGIN, COMMIT):
    // prepared once and kept with the connection.
    static void ExecRepeated(QSqlDatabase &db, const QString &sql);

    // A statement that repeats, prepared once on `db` and kept with the connection for its next
    // runs (a few dozen a connection; the least recently used go, and all go with the
    // connection). `context` is what the prepared form depends on besides the text (SQLite: the
    // session's rights, which the authorizer consulted while preparing it). Returns nullptr, with
    // the database's error in `error` and nothing kept, when it cannot be prepared. Finish the
    // query after reading it, so that it holds no read open between runs.
    static std::shared_ptr<QSqlQuery> PrepareRepeated(QSqlDatabase &db, const QString &sql,
                                                      const QString &context, QSqlError &error);

private:
    friend class ReadOnlyScope;
    friend class WriteTransaction;
    QSqlDatabase Open(const QString &connectionName, const QString &user, const QString &password);
    QSqlDatabase Cached(const QString &key);
    // This database's connections of this thread that are broken; dropped when `drop`.
    bool FindBroken(bool drop);

    DatabaseConfig FConfig;
    quint64 FId;
    std::mutex FWriteMutex; // SQLite: one writer at a time
    QByteArray FSecret;     // PostgreSQL: the key of the session roles' passwords; set at start-up
};

// Read-only statements: SQLite runs them with query_only on, PostgreSQL in a READ ONLY
// transaction. (The module's queries on SQLite are held read-only by SqliteGuard instead, statement
// by statement, so that the connection's prepared statements stay valid.)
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

// One write transaction (SQLite: BEGIN IMMEDIATE under the process-wide writer lock).
// Rolled back unless committed.
class WriteTransaction {
public:
    WriteTransaction(Database &database, QSqlDatabase &db);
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
// to them by its own means (SqliteGuard on SQLite; on PostgreSQL the session's role, PgRights).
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
    std::optional<StatementDeadline> FDeadline;
};

// While alive, this thread's statements may read and write the credentials and the login
// failures tables.
class CredentialsAccess {
public:
    CredentialsAccess();
    ~CredentialsAccess();
};

} // namespace kferrox::appserver
