#include "servers/appserver/Database.h"

#include "core/Errors.h"
#include "servers/appserver/SqlErrors.h"
#include "servers/appserver/SqliteGuard.h"
#include "servers/appserver/WireError.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

const QString kReaderRole = u"kferrox_lectura"_s;
const QString kWriterRole = u"kferrox_escritura"_s;

std::atomic<quint64> gNextDatabaseId{1};
std::atomic<quint64> gNextConnection{1};

// QtSql connections of this thread, by database; closed and removed when the thread ends.
struct ThreadConnections {
    QHash<quint64, QString> names;
    ~ThreadConnections()
    {
        for (const QString &name : std::as_const(names)) {
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                if (db.isValid())
                    db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    }
};
thread_local ThreadConnections tConnections;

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

Database::~Database()
{
    const QString name = tConnections.names.take(FId);
    if (!name.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

QSqlDatabase Database::Connection()
{
    const QString name = tConnections.names.value(FId);
    if (!name.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
        tConnections.names.remove(FId);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    const QString fresh = u"kferrox-%1-%2"_s.arg(FId).arg(gNextConnection++);
    QSqlDatabase db = Open(fresh);
    tConnections.names.insert(FId, fresh);
    return db;
}

QSqlDatabase Database::Open(const QString &connectionName)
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
        db.setDatabaseName(FConfig.sqlitePath);
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=15000"_s);
    } else {
        db.setHostName(FConfig.host);
        db.setPort(FConfig.port);
        db.setUserName(FConfig.user);
        db.setPassword(FConfig.password);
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

QString Database::DetectRoles()
{
    FUseRoles = false;
    if (FConfig.engine != SqlEngine::PostgreSQL)
        return {};
    QSqlDatabase db = Connection();
    try {
        Exec(db, u"BEGIN"_s);
        Exec(db, u"SET LOCAL ROLE "_s + kReaderRole);
        Exec(db, u"RESET ROLE"_s);
        Exec(db, u"SET LOCAL ROLE "_s + kWriterRole);
        Exec(db, u"ROLLBACK"_s);
        FUseRoles = true;
        return {};
    } catch (const EDatabaseError &e) {
        try {
            Exec(db, u"ROLLBACK"_s);
        } catch (const EDatabaseError &) {
        }
        return u"no se pueden usar los roles de PostgreSQL %1 y %2 (%3); la tabla de contraseñas queda "
               u"protegida solo por la revisión de las sentencias. Ejecute --init-db con un rol que pueda "
               u"crear roles o que los tenga con la opción de administración (docs/operations.md)."_s.arg(
                   kReaderRole, kWriterRole, e.Message());
    }
}

QString Database::InstallRoles()
{
    if (FConfig.engine != SqlEngine::PostgreSQL)
        return {};
    QSqlDatabase db = Connection();
    try {
        for (const QString &role : {kReaderRole, kWriterRole}) {
            QSqlQuery exists(db);
            exists.prepare(u"SELECT 1 FROM pg_roles WHERE rolname = ?"_s);
            exists.addBindValue(role);
            if (!exists.exec())
                throw EDatabaseError(SqlErrorText(exists.lastError()));
            if (!exists.next())
                Exec(db, u"CREATE ROLE %1 NOLOGIN"_s.arg(role));
        }
        QSqlQuery schema(db);
        if (!schema.exec(u"SELECT current_schema()"_s) || !schema.next())
            throw EDatabaseError(SqlErrorText(schema.lastError()));
        const QString s = schema.value(0).toString();
        Exec(db, u"GRANT USAGE ON SCHEMA %1 TO %2, %3"_s.arg(s, kReaderRole, kWriterRole));
        Exec(db, u"GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2"_s.arg(s, kReaderRole));
        Exec(db,
             u"GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %1 TO %2"_s.arg(s, kWriterRole));
        Exec(db, u"GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA %1 TO %2"_s.arg(s, kWriterRole));
        Exec(db, u"REVOKE ALL ON gn_clave, gn_inten FROM %1, %2"_s.arg(kReaderRole, kWriterRole));
        Exec(db, u"GRANT %1, %2 TO CURRENT_USER"_s.arg(kReaderRole, kWriterRole));
    } catch (const EDatabaseError &e) {
        return u"no se pudieron preparar los roles de PostgreSQL %1 y %2: %3"_s.arg(kReaderRole, kWriterRole,
                                                                                    e.Message());
    }
    return DetectRoles();
}

ReadOnlyScope::ReadOnlyScope(Database &database, QSqlDatabase &db) : FDatabase(database), FDb(db)
{
    StartOrDrop(db, [&] {
        if (database.Engine() == SqlEngine::SQLite) {
            Database::Exec(db, u"PRAGMA query_only = 1"_s);
            return;
        }
        Database::Exec(db, u"BEGIN TRANSACTION READ ONLY"_s);
        if (database.FUseRoles)
            Database::Exec(db, u"SET LOCAL ROLE "_s + kReaderRole);
    });
}

ReadOnlyScope::~ReadOnlyScope()
{
    try {
        Database::Exec(FDb,
                       FDatabase.Engine() == SqlEngine::SQLite ? u"PRAGMA query_only = 0"_s : u"ROLLBACK"_s);
    } catch (const EDatabaseError &) {
        // A connection that cannot leave the read-only state is closed, so the next
        // statement of this thread opens a fresh one.
        FDb.close();
    }
}

WriteTransaction::WriteTransaction(Database &database, QSqlDatabase &db, bool privileged) : FDb(db)
{
    if (database.Engine() == SqlEngine::SQLite) {
        FLock = std::unique_lock(database.FWriteMutex);
        StartOrDrop(db, [&] { Database::Exec(db, u"BEGIN IMMEDIATE"_s); });
        FOpen = true;
        return;
    }
    // A role that cannot be taken leaves the transaction aborted: the connection goes with it.
    StartOrDrop(db, [&] {
        Database::Exec(db, u"BEGIN"_s);
        if (database.FUseRoles && !privileged)
            Database::Exec(db, u"SET LOCAL ROLE "_s + kWriterRole);
    });
    FOpen = true;
}

WriteTransaction::~WriteTransaction()
{
    if (!FOpen)
        return;
    try {
        Database::Exec(FDb, u"ROLLBACK"_s);
    } catch (const EDatabaseError &) {
        FDb.close();
    }
}

void WriteTransaction::Commit()
{
    Database::Exec(FDb, u"COMMIT"_s);
    FOpen = false;
}

void WriteTransaction::Savepoint(const QString &name)
{
    Database::Exec(FDb, u"SAVEPOINT "_s + name);
}

void WriteTransaction::RollbackTo(const QString &name)
{
    Database::Exec(FDb, u"ROLLBACK TO SAVEPOINT "_s + name);
}

void WriteTransaction::Release(const QString &name)
{
    Database::Exec(FDb, u"RELEASE SAVEPOINT "_s + name);
}

ModuleAccess::ModuleAccess(Database &database, const QString &user, Mode mode)
    : FDatabase(database), FDb(database.Connection())
{
    const bool sqlite = database.Engine() == SqlEngine::SQLite;
    if (sqlite)
        PrepareSqliteGuard(FDb);
    if (mode == Mode::Write)
        FTransaction.emplace(database, FDb);
    FRights = LoadSessionRights(FDb, user, mode == Mode::Write);
    if (FRights.companies.isEmpty())
        throw WireError::Forbidden(NoCompanyMessage(user));
    if (mode == Mode::Read)
        FReadOnly.emplace(database, FDb);
    if (sqlite)
        FStatements.emplace(FDb, FRights,
                            mode == Mode::Read ? SqliteModuleStatements::Mode::Read
                                               : SqliteModuleStatements::Mode::Write);
}

ModuleAccess::~ModuleAccess()
{
    FStatements.reset();
    FReadOnly.reset();
    FTransaction.reset();
}

qint64 ModuleAccess::ChangeCounter()
{
    return FDatabase.Engine() == SqlEngine::SQLite ? SqliteTotalChanges(FDb) : -1;
}

void ModuleAccess::ServerExec(const QString &sql)
{
    if (FStatements)
        FStatements->ServerExec(FDb, sql);
    else
        Database::Exec(FDb, sql);
}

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

CredentialsAccess::~CredentialsAccess()
{
    SetSqliteCredentialsAccess(false);
}

} // namespace kferrox::appserver
