#include "servers/appserver/Database.h"

#include "servers/appserver/StatementDeadline.h"

#include "core/Errors.h"
#include "core/PrivateFile.h"
#include "servers/appserver/PgRights.h"
#include "servers/appserver/SqlErrors.h"
#include "servers/appserver/SqliteGuard.h"
#include "servers/appserver/WireError.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <libpq-fe.h>
#include <poll.h>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// Ids are not reused within the process, so cache keys left in another thread by a destroyed
// Database cannot match a new one.
std::atomic<quint64> gNextDatabaseId{1};
// QtSql connection names are shared by the whole process, hence one atomic counter for all
// threads.
std::atomic<quint64> gNextConnection{1};

// Session roles' connections each thread keeps open per database, the most recently used first.
constexpr int kSessionConnections = 4;
// Prepared statements each connection keeps.
constexpr int kPreparedPerConnection = 48;

// The prepared statements of one connection, by context and text.
struct PreparedStatements {
    struct Entry {
        std::shared_ptr<QSqlQuery> query;
        quint64 lastUse = 0;
    };
    QHash<QString, Entry> entries;
    quint64 clock = 0;

    void Keep(const QString &key, std::shared_ptr<QSqlQuery> query)
    {
        if (entries.size() >= kPreparedPerConnection) {
            auto oldest = entries.begin();
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (it->lastUse < oldest->lastUse)
                    oldest = it;
            entries.erase(oldest);
        }
        entries.insert(key, {std::move(query), ++clock});
    }
    std::shared_ptr<QSqlQuery> Find(const QString &key)
    {
        const auto it = entries.find(key);
        if (it == entries.end())
            return nullptr;
        it->lastUse = ++clock;
        return it->query;
    }
};

// QtSql connections of this thread, by database (and session role); closed and removed when the
// thread ends.
struct ThreadConnections {
    QHash<QString, QString> names;
    QStringList sessionOrder;                      // keys of session connections, most recent first
    QHash<QString, PreparedStatements> statements; // by connection name
    ~ThreadConnections()
    {
        for (const QString &name : std::as_const(names))
            Drop(name);
    }
    void Drop(const QString &name)
    {
        statements.remove(name); // the statements go before their connection
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    void Forget(const QString &key)
    {
        const QString name = names.take(key);
        sessionOrder.removeAll(key);
        if (!name.isEmpty())
            Drop(name);
    }
};
thread_local ThreadConnections tConnections;
thread_local quint64 tCommitsSent = 0;

// libpq's own connection under a PostgreSQL connection of QtSql; null for any other.
PGconn *PgConnection(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The driver hands it out as the struct's own name.
    if (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0)
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

bool IsBroken(const QSqlDatabase &db)
{
    if (!db.isValid() || db.driverName() != u"QPSQL"_s)
        return false;
    PGconn *connection = PgConnection(db);
    return !db.isOpen() || !connection || PQstatus(connection) != CONNECTION_OK;
}

// Whether a kept connection still reaches its server. A server that stopped or restarted closed
// it long ago, but libpq learns that only when it next reads: what the server sent meanwhile
// (its farewell, then the end of the connection) is read here without waiting.
bool StillConnected(const QSqlDatabase &db)
{
    PGconn *connection = PgConnection(db);
    if (!connection)
        return true;
    for (int reads = 0; reads < 8 && PQstatus(connection) == CONNECTION_OK; ++reads) {
        pollfd waiting{PQsocket(connection), POLLIN, 0};
        if (waiting.fd < 0 || ::poll(&waiting, 1, 0) <= 0)
            break;
        if (PQconsumeInput(connection) == 0)
            return false;
    }
    return PQstatus(connection) == CONNECTION_OK;
}

// A connection that cannot even start a transaction is broken (the server restarted, the
// network dropped): it is closed, so this thread's next request opens a fresh one.
template <typename Start> void StartOrDrop(QSqlDatabase &db, Start start)
{
    try {
        start();
    } catch (const EDatabaseError &) {
        db.close();
        throw;
    }
}

} // namespace

Database::Database(DatabaseConfig config) : FConfig(std::move(config)), FId(gNextDatabaseId++) {}

// The cache is thread-local, so this reaches just the connections of the destroying thread; those
// of other threads close when their threads end. The slash in the prefix keeps database 1 from
// matching the keys of database 12.
Database::~Database()
{
    const QString prefix = QString::number(FId);
    for (const QString &key : tConnections.names.keys())
        if (key == prefix || key.startsWith(prefix + u'/'))
            tConnections.Forget(key);
}

QSqlDatabase Database::Cached(const QString &key)
{
    const QString name = tConnections.names.value(key);
    if (name.isEmpty())
        return {};
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (db.isOpen() && StillConnected(db))
        return db;
    db = QSqlDatabase();
    tConnections.Forget(key);
    return {};
}

bool Database::FindBroken(bool drop)
{
    const QString prefix = QString::number(FId);
    bool found = false;
    for (const QString &key : tConnections.names.keys()) {
        if (key != prefix && !key.startsWith(prefix + u'/'))
            continue;
        if (!IsBroken(QSqlDatabase::database(tConnections.names.value(key), false)))
            continue;
        found = true;
        if (drop)
            tConnections.Forget(key);
    }
    return found;
}

bool Database::HasBrokenConnection()
{
    return FindBroken(false);
}

bool Database::DropBrokenConnections()
{
    return FindBroken(true);
}

quint64 Database::CommitsSent()
{
    return tCommitsSent;
}

QSqlDatabase Database::Connection()
{
    const QString key = QString::number(FId);
    if (QSqlDatabase db = Cached(key); db.isValid())
        return db;
    const QString fresh = u"kferrox-%1-%2"_s.arg(FId).arg(gNextConnection++);
    QSqlDatabase db = Open(fresh, FConfig.user, FConfig.password);
    tConnections.names.insert(key, fresh);
    return db;
}

QSqlDatabase Database::SessionConnection(const QString &user)
{
    if (FConfig.engine == SqlEngine::SQLite)
        return Connection();
    const QString role = PgRights::RoleName(FConfig.name, user);
    const QString key = u"%1/%2"_s.arg(FId).arg(role);
    if (QSqlDatabase db = Cached(key); db.isValid()) {
        tConnections.sessionOrder.removeAll(key);
        tConnections.sessionOrder.prepend(key);
        return db;
    }
    const QString fresh = u"kferrox-%1-%2"_s.arg(FId).arg(gNextConnection++);
    QSqlDatabase db;
    try {
        db = Open(fresh, role, PgRights::RolePassword(FSecret, role));
    } catch (const EDatabaseError &) {
        // The role's password was set by a server that used another key, or the role went:
        // the owner sets it again and the connection is tried once more.
        QSqlDatabase owner = Connection();
        PgRights::PrepareRole(owner, FSecret, role, true, true);
        db = Open(fresh, role, PgRights::RolePassword(FSecret, role));
    }
    // Every statement of the module on it is cancelled past the server's limit.
    SetPostgresStatementTimeout(db);
    tConnections.names.insert(key, fresh);
    tConnections.sessionOrder.prepend(key);
    const QString prefix = QString::number(FId) + u'/';
    QStringList mine;
    for (const QString &k : std::as_const(tConnections.sessionOrder))
        if (k.startsWith(prefix))
            mine.append(k);
    while (mine.size() > kSessionConnections)
        tConnections.Forget(mine.takeLast());
    return db;
}

void Database::PrepareSessionRole(const QString &user, bool hasCompanies)
{
    if (FConfig.engine != SqlEngine::PostgreSQL)
        return;
    QSqlDatabase owner = Connection();
    PgRights::PrepareRole(owner, FSecret, PgRights::RoleName(FConfig.name, user), hasCompanies, false);
}

QSqlDatabase Database::Open(const QString &connectionName, const QString &user, const QString &password)
{
    const bool sqlite = FConfig.engine == SqlEngine::SQLite;
    QSqlDatabase db = QSqlDatabase::addDatabase(sqlite ? u"QSQLITE"_s : u"QPSQL"_s, connectionName);
    auto fail = [&](const QString &message) -> QSqlDatabase {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw EDatabaseError(message);
    };
    if (!db.isValid())
        return fail(
            u"El controlador de Qt para %1 no está instalado."_s.arg(sqlite ? u"SQLite"_s : u"PostgreSQL"_s));
    if (sqlite) {
        MakePrivateFile(FConfig.sqlitePath); // the credentials and every company's data
        db.setDatabaseName(FConfig.sqlitePath);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=15000"_s);
    } else {
        db.setHostName(FConfig.host);
        db.setPort(FConfig.port);
        db.setUserName(user);
        db.setPassword(password);
        db.setDatabaseName(FConfig.name);
        db.setConnectOptions(u"connect_timeout=10;application_name=kferrox-appserver"_s);
    }
    if (!db.open())
        return fail(u"No se pudo abrir la base de datos (%1): %2"_s.arg(FConfig.Describe(),
                                                                        SqlErrorText(db.lastError())));
    try {
        if (sqlite) {
            Exec(db, u"PRAGMA journal_mode = WAL"_s);
            Exec(db, u"PRAGMA synchronous = NORMAL"_s);
            Exec(db, u"PRAGMA foreign_keys = ON"_s);
            InstallSqliteGuard(db);
            InstallStatementDeadline(db);
        }
    } catch (const EDatabaseError &e) {
        db.close();
        return fail(e.Message());
    }
    return db;
}

void Database::Exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw EDatabaseError(SqlErrorText(query.lastError()));
}

void Database::ExecRepeated(QSqlDatabase &db, const QString &sql)
{
    // PostgreSQL prepares only data statements; its BEGIN and COMMIT are one round trip anyway.
    if (db.driverName() != u"QSQLITE"_s)
        return Exec(db, sql);
    QSqlError error;
    const std::shared_ptr<QSqlQuery> query = PrepareRepeated(db, sql, QString(), error);
    if (!query)
        throw EDatabaseError(SqlErrorText(error));
    const bool done = query->exec();
    error = query->lastError();
    query->finish();
    if (!done)
        throw EDatabaseError(SqlErrorText(error));
}

std::shared_ptr<QSqlQuery> Database::PrepareRepeated(QSqlDatabase &db, const QString &sql,
                                                     const QString &context, QSqlError &error)
{
    PreparedStatements &kept = tConnections.statements[db.connectionName()];
    const QString key = context + u'\n' + sql;
    if (std::shared_ptr<QSqlQuery> found = kept.Find(key))
        return found;
    auto query = std::make_shared<QSqlQuery>(db);
    query->setForwardOnly(true);
    if (!query->prepare(sql)) {
        error = query->lastError();
        return nullptr;
    }
    kept.Keep(key, query);
    return query;
}

// An empty result means nothing is missing, or that the engine is not PostgreSQL.
QString Database::DetectRoles()
{
    if (FConfig.engine != SqlEngine::PostgreSQL)
        return {};
    QSqlDatabase db = Connection();
    const QString missing = PgRights::Check(db, FSecret);
    if (missing.isEmpty())
        return {};
    return u"PostgreSQL no puede guardar los permisos de las sesiones: %1. Ejecute --init-db con un rol que "
           u"pueda crear roles (CREATEROLE; docs/operations.md)."_s.arg(missing);
}

// PostgreSQL's DDL is transactional, so a failure part-way leaves no half-installed grants. After
// the commit the result is checked by DetectRoles, whose text becomes the return value.
QString Database::InstallRoles()
{
    if (FConfig.engine != SqlEngine::PostgreSQL)
        return {};
    QSqlDatabase db = Connection();
    try {
        Exec(db, u"BEGIN"_s);
        PgRights::Install(db);
        Exec(db, u"COMMIT"_s);
    } catch (const EDatabaseError &e) {
        // A failing ROLLBACK is ignored so that the first error is the one reported.
        try {
            Exec(db, u"ROLLBACK"_s);
        } catch (const EDatabaseError &) {
        }
        return u"no se pudieron preparar los permisos de PostgreSQL (rol %1): %2"_s.arg(kModuleRole,
                                                                                        e.Message());
    }
    return DetectRoles();
}

// query_only is a state of the connection, which is cached and used for writes too, so the
// destructor has to switch it off again. Both db and database must outlive the scope.
ReadOnlyScope::ReadOnlyScope(Database &database, QSqlDatabase &db) : FDatabase(database), FDb(db)
{
    StartOrDrop(db, [&] {
        if (database.Engine() == SqlEngine::SQLite) {
            Database::Exec(db, u"PRAGMA query_only = 1"_s);
            return;
        }
        Database::Exec(db, u"BEGIN TRANSACTION READ ONLY"_s);
    });
}

ReadOnlyScope::~ReadOnlyScope()
{
    try {
        // Nothing was written, so PostgreSQL's transaction can simply be rolled back.
        Database::Exec(FDb,
                       FDatabase.Engine() == SqlEngine::SQLite ? u"PRAGMA query_only = 0"_s : u"ROLLBACK"_s);
    } catch (const EDatabaseError &) {
        // A connection that cannot leave the read-only state is closed, so the next
        // statement of this thread opens a fresh one.
        FDb.close();
    }
}

WriteTransaction::WriteTransaction(Database &database, QSqlDatabase &db) : FDb(db)
{
    if (database.Engine() == SqlEngine::SQLite) {
        FLock = std::unique_lock(database.FWriteMutex);
        StartOrDrop(db, [&] { Database::ExecRepeated(db, u"BEGIN IMMEDIATE"_s); });
        FOpen = true;
        return;
    }
    StartOrDrop(db, [&] { Database::Exec(db, u"BEGIN"_s); });
    FOpen = true;
}

WriteTransaction::~WriteTransaction()
{
    if (!FOpen)
        return;
    try {
        Database::ExecRepeated(FDb, u"ROLLBACK"_s);
    } catch (const EDatabaseError &) {
        FDb.close();
    }
}

void WriteTransaction::Commit()
{
    ++tCommitsSent;
    Database::ExecRepeated(FDb, u"COMMIT"_s);
    FOpen = false;
}

// Savepoint names go into the SQL unquoted, so they must be plain identifiers.
void WriteTransaction::Savepoint(const QString &name)
{
    Database::Exec(FDb, u"SAVEPOINT "_s + name);
}

// The savepoint itself survives this and still needs Release.
void WriteTransaction::RollbackTo(const QString &name)
{
    Database::Exec(FDb, u"ROLLBACK TO SAVEPOINT "_s + name);
}

void WriteTransaction::Release(const QString &name)
{
    Database::Exec(FDb, u"RELEASE SAVEPOINT "_s + name);
}

ModuleAccess::ModuleAccess(Database &database, const QString &user, Mode mode)
    : FDatabase(database), FDb(database.SessionConnection(user))
{
    const bool sqlite = database.Engine() == SqlEngine::SQLite;
    if (sqlite)
        PrepareSqliteGuard(FDb);
    if (mode == Mode::Write)
        FTransaction.emplace(database, FDb);
    // SQLite reads the rights inside the write transaction; PostgreSQL on the owner's
    // connection, since the session's role reads only what its rights let it.
    QSqlDatabase owner = sqlite ? FDb : database.Connection();
    FRights = LoadSessionRights(owner, user, sqlite && mode == Mode::Write);
    if (FRights.companies.isEmpty())
        throw WireError::Forbidden(NoCompanyMessage(user));
    // SQLite: SqliteModuleStatements refuses every statement that would write.
    if (mode == Mode::Read && !sqlite)
        FReadOnly.emplace(database, FDb);
    if (sqlite)
        FStatements.emplace(FDb, FRights,
                            mode == Mode::Read ? SqliteModuleStatements::Mode::Read
                                               : SqliteModuleStatements::Mode::Write);
    // SQLite: the module's statements run against the clock from here (after the writer's turn).
    FDeadline.emplace();
}

ModuleAccess::~ModuleAccess()
{
    FDeadline.reset();
    FStatements.reset();
    FReadOnly.reset();
    FTransaction.reset();
}

// A running total: callers compare two readings, for example 40 before and 43 after means three
// rows.
qint64 ModuleAccess::ChangeCounter()
{
    return FDatabase.Engine() == SqlEngine::SQLite ? SqliteTotalChanges(FDb) : -1;
}

// Runs the server's own statements, such as savepoints, through the module guard while it is
// active.
void ModuleAccess::ServerExec(const QString &sql)
{
    if (FStatements)
        FStatements->ServerExec(FDb, sql);
    else
        Database::Exec(FDb, sql);
}

// Valid in write mode alone, since FTransaction is empty when reading. The guard ends first
// because the COMMIT is issued directly and not through ServerExec.
void ModuleAccess::Commit()
{
    FStatements.reset();
    FTransaction->Commit();
}

void ModuleAccess::Savepoint(const QString &name)
{
    ServerExec(u"SAVEPOINT "_s + name);
}

void ModuleAccess::RollbackTo(const QString &name)
{
    ServerExec(u"ROLLBACK TO SAVEPOINT "_s + name);
}

void ModuleAccess::Release(const QString &name)
{
    ServerExec(u"RELEASE SAVEPOINT "_s + name);
}

CredentialsAccess::CredentialsAccess()
{
    SetSqliteCredentialsAccess(true);
}

// Switches access off without restoring an earlier value, so these scopes must not be nested on a
// thread.
CredentialsAccess::~CredentialsAccess()
{
    SetSqliteCredentialsAccess(false);
}

} // namespace kferrox::appserver
