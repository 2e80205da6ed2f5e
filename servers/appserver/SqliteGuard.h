#pragma once
// SQLite holds the module's statements to the session's rights by itself:
//  - an authorizer on every connection lets the module's SQL call only the functions of an
//    allow-list, read only the module's tables (no pragmas, schema tables or virtual tables) and
//    write only the tables the module writes, in the ways it writes them;
//  - every table with a company column is read and written through a TEMP view of the same
//    connection (kf_<TABLE>) that shows only the rows of the session's companies, whose INSTEAD
//    OF triggers refuse a row of any other company; the authorizer lets the real table be
//    reached only from those views and triggers, so naming it some other way finds nothing.
// The server's own statements (login, set-up, the tools) run unrestricted but for the
// credentials, which only CredentialsAccess opens.

#include "servers/appserver/ModuleRights.h"
#include "servers/appserver/SchemaCatalog.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace kferrox::appserver {

// The authorizer and the functions the views use; once per connection.
void InstallSqliteGuard(QSqlDatabase &db);

// The name under which the module's SQL reaches a company table on SQLite.
QString ShadowName(const QString &table);
// The catalog's tables that have a company column (upper case).
QSet<QString> CompanyTables(const SchemaCatalog &catalog);

// The SQLite connection under Qt's. Throws EDatabaseError when the driver does not hand it over.
sqlite3 *SqliteHandle(QSqlDatabase &db);

// Rows changed on this connection since it opened, triggers included.
qint64 SqliteTotalChanges(QSqlDatabase &db);

// Creates the connection's views and triggers the first time; outside any transaction, so that
// a rollback cannot take them away. Throws EDatabaseError.
void PrepareSqliteGuard(QSqlDatabase &db);

// While alive, this thread's statements on SQLite are the module's, held to `rights`.
class SqliteModuleStatements {
public:
    enum class Mode { Read, Write };
    SqliteModuleStatements(QSqlDatabase &db, const SessionRights &rights, Mode mode);
    ~SqliteModuleStatements();
    SqliteModuleStatements(const SqliteModuleStatements &) = delete;
    SqliteModuleStatements &operator=(const SqliteModuleStatements &) = delete;

    // Runs one statement of the server's own (a savepoint) in the middle of the module's.
    void ServerExec(QSqlDatabase &db, const QString &sql);
};

// Why the authorizer refused this thread's last statement (empty when it did not); cleared.
QString TakeSqliteDenial();

// Everything the authorizer's answers for a statement prepared now depend on (whose statements
// they are, the session's user, companies and program tables): a statement prepared under one
// context is reused only under the same.
QString SqliteStatementContext();

// The module's queries are read-only: raises EDatabaseError for a prepared statement that would
// change the database while this thread's statements are a session's reads.
void CheckSqliteReadOnly(const QSqlQuery &query);
void CheckSqliteReadOnly(sqlite3_stmt *statement);

// Opens or closes the credentials tables to this thread's statements.
void SetSqliteCredentialsAccess(bool open);

} // namespace kferrox::appserver
