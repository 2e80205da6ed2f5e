#include "servers/appserver/SqliteGuard.h"

#include "core/Errors.h"
#include "servers/appserver/Database.h"
#include "servers/appserver/MailboxGuard.h"
#include "servers/appserver/SqlErrors.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// IsOurs repeats this prefix as a literal, and other code cuts three characters off; a change here
// must reach them all.
const QString kPrefix = u"kf_"_s;

enum class GuardMode { Server, Read, Write };

// What this thread's statements are: the server's own, or the module's for one session.
struct ThreadState {
    // A thread runs as the server until a SqliteModuleStatements says otherwise.
    GuardMode mode = GuardMode::Server;
    // Borrowed, not owned: the rights must outlive the SqliteModuleStatements that set them.
    const SessionRights *rights = nullptr;
    // Opens the server's own tables to the server's statements; it has no effect on the module's.
    bool credentials = false;
    QString denial; // why the authorizer refused the last statement, for its error text
};
thread_local ThreadState tState;

// SQLite itself reports only a general refusal, so the reason waits here until TakeSqliteDenial
// collects it.
int Deny(const QString &why)
{
    tState.denial = why;
    return SQLITE_DENY;
}

// Per connection: the tables its views stand for and the tables the module reads directly.
// Freed by SQLite with the connection (it is the user data of the guard's functions).
struct ConnectionGuard {
    QSet<QString> shadowed; // upper case
    QSet<QString> readable; // upper case: the module's tables without a company column
    // Upper case: per company table, the names of the guard's own views and triggers that read
    // or write it. A statement can give a CTE any name, so the name SQLite reports as a read's
    // source proves nothing by its prefix: only these exact objects reach a company table, and
    // the dialect refuses a CTE that would take one of their names.
    QHash<QString, QSet<QString>> sources;
    // Upper case: per company table, the triggers that may write it (its view's, and the
    // schema's own named kf_...).
    QHash<QString, QSet<QString>> writers;
    // Stays false while the database has no tables, so that the next preparation looks again.
    bool ready = false;
};

sqlite3 *Handle(QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw EDatabaseError(u"El controlador SQLite de Qt no entrega su conexión."_s);
    // The variant holds the pointer itself, so its data is the address of a sqlite3*. The type
    // name is checked above because this cast would accept anything.
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString Upper(const char *text)
{
    return text ? QString::fromUtf8(text).toUpper() : QString();
}

// Whether `source` (the view or trigger SQLite reports) is one of the guard's own over `table`.
bool FromGuard(const ConnectionGuard &guard, const QString &table, const char *source)
{
    if (!source)
        return false;
    const auto it = guard.sources.constFind(table);
    return it != guard.sources.constEnd() && it->contains(Upper(source));
}

bool FromGuardTrigger(const ConnectionGuard &guard, const QString &table, const char *source)
{
    if (!source)
        return false;
    const auto it = guard.writers.constFind(table);
    return it != guard.writers.constEnd() && it->contains(Upper(source));
}

// Only the tables IsServerTable names are closed here. Other actions pass, schema changes
// included, which EnsureObjects needs to create its views.
int AuthorizeServer(int action, const char *table)
{
    if (tState.credentials)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_READ:
    case SQLITE_UPDATE:
    case SQLITE_INSERT:
    case SQLITE_DELETE:
        return table && IsServerTable(QString::fromUtf8(table)) ? SQLITE_DENY : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

QString NotWritableMessage(const QString &table)
{
    return u"El módulo no escribe así en la tabla %1: solo en sus propias tablas (documentos, notas, "
           u"registro de procesos y consecutivos) y, de las tablas de sus programas, el anexo."_s.arg(table);
}

int AuthorizeWrite(const ConnectionGuard &guard, int action, const char *table, const char *column,
                   const char *database, const char *source)
{
    const QString name = Upper(table);
    if (tState.mode != GuardMode::Write || !database)
        return Deny(u"Una consulta no modifica datos; los cambios van por EjecutarSQL o por ApplyUpdates."_s);
    const bool main = qstrcmp(database, "main") == 0;
    if (main && FromGuardTrigger(guard, name, source))
        return SQLITE_OK; // the triggers of the views, which check the row's company
    const WriteKind kind = action == SQLITE_INSERT   ? WriteKind::Insert
                           : action == SQLITE_UPDATE ? WriteKind::Update
                                                     : WriteKind::Delete;
    if (qstrcmp(database, "temp") == 0 && name.startsWith(u"KF_"_s) && guard.shadowed.contains(name.mid(3))) {
        const QString real = name.mid(3);
        if (ModuleMayWrite(real, kind))
            return SQLITE_OK;
        if (kind == WriteKind::Update && ProgramTableColumns().contains(Upper(column)))
            for (const auto &[company, programTable] : std::as_const(tState.rights->programTables))
                if (programTable == real)
                    return SQLITE_OK;
        return Deny(NotWritableMessage(real));
    }
    if (main && guard.readable.contains(name) && ModuleMayWrite(name, kind))
        return SQLITE_OK;
    return Deny(NotWritableMessage(name.startsWith(u"KF_"_s) ? name.mid(3) : name));
}

// Everything the module's statements do is on an allow-list; the rest is refused.
int Authorize(void *data, int action, const char *third, const char *fourth, const char *database,
              const char *source)
{
    if (tState.mode == GuardMode::Server)
        return AuthorizeServer(action, third);
    const ConnectionGuard &guard = *static_cast<const ConnectionGuard *>(data);
    switch (action) {
    case SQLITE_SELECT:
        return SQLITE_OK;
    case SQLITE_READ: {
        // Judged by the table SQLite reads and the object it reads it through, never by a name
        // the statement chose.
        const QString name = Upper(third);
        if (database && qstrcmp(database, "temp") == 0 &&
            ((name.startsWith(u"KF_"_s) && guard.shadowed.contains(name.mid(3))) ||
             name == kMailboxView.toUpper()))
            return SQLITE_OK;
        const bool main = database && qstrcmp(database, "main") == 0;
        if (main && guard.shadowed.contains(name) && FromGuard(guard, name, source))
            return SQLITE_OK;
        if (main && guard.readable.contains(name)) {
            // Mailbox passwords only through the session's view of the users.
            if (name == kUsersTable && Upper(fourth) == kMailboxPasswordColumn &&
                !FromGuard(guard, name, source))
                return Deny(
                    u"La clave del buzón de correo (PAS_MBOX) solo se lee la del usuario de la sesión."_s);
            return SQLITE_OK;
        }
        return Deny(u"La tabla %1 no está entre las que el módulo consulta."_s.arg(name));
    }
    case SQLITE_FUNCTION: {
        const QString name = QString::fromUtf8(fourth).toLower();
        if (SqliteFunctions().contains(name))
            return SQLITE_OK;
        if (source && name.startsWith(kPrefix) && Upper(source).startsWith(u"KF_"_s))
            return SQLITE_OK; // the guard's own predicates, which only answer yes or no
        return Deny(u"La función %1 no está permitida en las sentencias del módulo."_s.arg(name));
    }
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return AuthorizeWrite(guard, action, third, fourth, database, source);
    default: // pragmas, schema changes, attachments, transactions, recursion
        return Deny(u"Las sentencias del módulo solo consultan y modifican filas de sus tablas."_s);
    }
}

// kf_empresa(COD_EMPR): the row belongs to one of the session's companies.
void CompanyFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    // Rights are read at run time, for each row. A row with a null company is not visible, and
    // without a session no row is.
    const SessionRights *rights = tState.rights;
    const bool visible = rights && sqlite3_value_type(values[0]) != SQLITE_NULL &&
                         rights->HasCompany(sqlite3_value_int(values[0]));
    sqlite3_result_int(context, visible ? 1 : 0);
}

// kf_escribe(COD_EMPR, 'TABLE'): the session may write that row of that table.
void WriteFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    const SessionRights *rights = tState.rights;
    bool allowed = false;
    // Outside Write mode the answer is 0 for every row, whatever the session's rights.
    if (rights && tState.mode == GuardMode::Write && sqlite3_value_type(values[0]) != SQLITE_NULL) {
        const auto *table = reinterpret_cast<const char *>(sqlite3_value_text(values[1]));
        allowed = rights->MayWriteRow(sqlite3_value_int(values[0]), QString::fromUtf8(table));
    }
    sqlite3_result_int(context, allowed ? 1 : 0);
}

// kf_usuario(COD_USUA): the row is the session user's.
void UserFunction(sqlite3_context *context, int, sqlite3_value **values)
{
    const SessionRights *rights = tState.rights;
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(values[0]));
    // Padding and case do not count: "ANA  " is the row of user "ana". A null user code gives a
    // null text and matches nobody.
    const bool own =
        rights && text &&
        QString::fromUtf8(text).trimmed().compare(rights->user.trimmed(), Qt::CaseInsensitive) == 0;
    sqlite3_result_int(context, own ? 1 : 0);
}

void FreeGuard(void *data)
{
    delete static_cast<ConnectionGuard *>(data);
}

QString Quote(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', u"''"_s) + u'\'';
}

// What the guard needs to know of a table: its columns, those of its primary key, and whether it
// has the company column.
struct TableShape {
    QStringList columns;
    QStringList keys;
    bool company = false;
};

TableShape ShapeOf(QSqlDatabase &db, const QString &table)
{
    TableShape shape;
    QSqlQuery query(db);
    // In each row of table_info, field 1 is the column name and field 5 its place in the primary
    // key, counted from 1, or 0 when it is not part of it.
    if (!query.exec(u"PRAGMA main.table_info(%1)"_s.arg(Quote(table))))
        throw EDatabaseError(SqlErrorText(query.lastError()));
    while (query.next()) {
        const QString column = query.value(1).toString();
        shape.columns.append(column);
        if (query.value(5).toInt() > 0)
            shape.keys.append(column);
        shape.company = shape.company || column.compare(kCompanyColumn, Qt::CaseInsensitive) == 0;
    }
    return shape;
}

void Exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    // The start of the SQL goes into the error because these statements are generated and the
    // database's text alone would not tell which one failed.
    if (!query.exec(sql))
        throw EDatabaseError(SqlErrorText(query.lastError()) + u"\n"_s + sql.left(300));
}

// The view of one company table and the triggers that write through it.
void CreateShadow(QSqlDatabase &db, const QString &table, const TableShape &shape)
{
    const QString view = ShadowName(table);
    // The condition calls a function instead of naming companies, so the same view serves each
    // session that uses the connection.
    Exec(db, u"CREATE TEMP VIEW %1 AS SELECT * FROM main.%2 WHERE kf_empresa(%3)"_s.arg(view, table,
                                                                                        kCompanyColumn));
    if (shape.keys.isEmpty())
        return; // a table without a key cannot be written through its view
    const QString refusal = Quote(
        u"La sesión no puede escribir filas de %1 de una empresa fuera de los permisos de su usuario."_s.arg(
            table));
    // As row-level security does: a row the session may not write is passed over, a row it
    // would write into another company is an error.
    const QString name = Quote(table.toUpper());
    // RAISE(IGNORE) abandons the rest of the trigger for this row and lets the statement go on, so
    // this must stand before the write. OLD is the row as stored, so its present company decides.
    const QString skip =
        u"SELECT RAISE(IGNORE) WHERE NOT kf_escribe(OLD.%1, %2);"_s.arg(kCompanyColumn, name);
    // NEW is the row as it would be stored, so this catches an insert into, or a move to, a
    // company the session may not write. RAISE(ABORT) undoes the whole statement.
    const QString refuse =
        u"SELECT RAISE(ABORT, %1) WHERE NOT kf_escribe(NEW.%2, %3);"_s.arg(refusal, kCompanyColumn, name);
    QStringList values;
    QStringList assignments;
    // All columns are assigned, even when the statement sets one: in an UPDATE trigger, NEW holds
    // the old value of the columns not mentioned, so the others are written back unchanged.
    for (const QString &column : shape.columns) {
        values.append(u"NEW."_s + column);
        assignments.append(u"%1 = NEW.%1"_s.arg(column));
    }
    QStringList keys;
    for (const QString &key : shape.keys)
        keys.append(u"%1 IS OLD.%1"_s.arg(key));
    const QString insert =
        u"INSERT INTO %1 (%2) VALUES (%3);"_s.arg(table, shape.columns.join(u", "_s), values.join(u", "_s));
    const QString update =
        u"UPDATE %1 SET %2 WHERE %3;"_s.arg(table, assignments.join(u", "_s), keys.join(u" AND "_s));
    const QString remove = u"DELETE FROM %1 WHERE %2;"_s.arg(table, keys.join(u" AND "_s));
    // Trigger names start with the view's name, as in kf_ABC_i, and that prefix is how IsOurs
    // recognises their writes.
    const QString trigger = u"CREATE TEMP TRIGGER %1_%2 INSTEAD OF %3 ON %1 BEGIN %4 END"_s;
    // An insert has no OLD row and a delete no NEW one, so each gets one check; an update needs
    // both, with the skip first.
    Exec(db, trigger.arg(view, u"i"_s, u"INSERT"_s, refuse + insert));
    Exec(db, trigger.arg(view, u"u"_s, u"UPDATE"_s, skip + refuse + update));
    Exec(db, trigger.arg(view, u"d"_s, u"DELETE"_s, skip + remove));
}

// GN_USUAR as the session sees it: PAS_MBOX on its own user's row alone.
void CreateMailboxView(QSqlDatabase &db)
{
    QStringList columns;
    // The CASE has no ELSE, so the password reads as null on other users' rows; the rows
    // themselves remain visible.
    for (const QString &column : ShapeOf(db, kUsersTable).columns)
        columns << (column.compare(kMailboxPasswordColumn, Qt::CaseInsensitive) == 0
                        ? u"CASE WHEN kf_usuario(COD_USUA) THEN %1 END AS %1"_s.arg(column)
                        : column);
    Exec(db, u"CREATE TEMP VIEW %1 AS SELECT %2 FROM main.%3"_s.arg(kMailboxView, columns.join(u", "_s),
                                                                    kUsersTable));
}

void EnsureObjects(QSqlDatabase &db, ConnectionGuard &guard)
{
    if (guard.ready)
        return;
    QSqlQuery tables(db);
    if (!tables.exec(
            u"SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"_s))
        throw EDatabaseError(SqlErrorText(tables.lastError()));
    QStringList names;
    while (tables.next())
        names.append(tables.value(0).toString());
    tables.finish();
    QSet<QString> shadowed;
    QSet<QString> readable;
    QHash<QString, QSet<QString>> sources;
    QHash<QString, QSet<QString>> writers;
    for (const QString &table : std::as_const(names)) {
        if (IsServerTable(table))
            continue;
        const TableShape shape = ShapeOf(db, table);
        if (!shape.company) {
            readable.insert(table.toUpper());
            continue;
        }
        CreateShadow(db, table, shape);
        const QString view = ShadowName(table).toUpper();
        writers[table.toUpper()] = {view + u"_I"_s, view + u"_U"_s, view + u"_D"_s};
        sources[table.toUpper()] = writers[table.toUpper()] + QSet<QString>{view};
        shadowed.insert(table.toUpper());
    }
    if (readable.contains(kUsersTable)) {
        CreateMailboxView(db);
        sources[kUsersTable].insert(kMailboxView.toUpper());
    }
    // A view's triggers check the foreign keys of what they write: they read the tables on the
    // other side of each key.
    for (const QString &child : std::as_const(shadowed)) {
        QSqlQuery keys(db);
        if (!keys.exec(u"PRAGMA main.foreign_key_list(%1)"_s.arg(Quote(child))))
            throw EDatabaseError(SqlErrorText(keys.lastError()));
        while (keys.next()) {
            const QString parent = keys.value(2).toString().toUpper();
            if (!shadowed.contains(parent))
                continue; // the other tables are readable anyway
            sources[parent] += writers.value(child);
            sources[child] += writers.value(parent);
        }
    }
    // The schema's own triggers on a company table (named kf_...) run inside its view's writes.
    QSqlQuery triggers(db);
    if (!triggers.exec(u"SELECT name, tbl_name FROM main.sqlite_master WHERE type = 'trigger'"_s))
        throw EDatabaseError(SqlErrorText(triggers.lastError()));
    while (triggers.next()) {
        const QString trigger = triggers.value(0).toString().toUpper();
        const QString table = triggers.value(1).toString().toUpper();
        if (trigger.startsWith(u"KF_"_s) && shadowed.contains(table)) {
            sources[table].insert(trigger);
            writers[table].insert(trigger);
        }
    }
    guard.shadowed = std::move(shadowed);
    guard.readable = std::move(readable);
    guard.sources = std::move(sources);
    guard.writers = std::move(writers);
    guard.ready = !names.isEmpty();
}

// The guard of each open connection, by handle; entries leave with their connection.
std::mutex gGuardsMutex;
QHash<sqlite3 *, ConnectionGuard *> gGuards;

// SQLite hands over only the user data, so the entry is found by value. It leaves the map before
// the guard is deleted, so that a later connection with the same handle address cannot find a
// dangling pointer.
void ForgetGuard(void *data)
{
    {
        std::lock_guard lock(gGuardsMutex);
        for (auto it = gGuards.begin(); it != gGuards.end(); ++it)
            if (it.value() == data) {
                gGuards.erase(it);
                break;
            }
    }
    FreeGuard(data);
}

} // namespace

QString ShadowName(const QString &table)
{
    // "Abc" gives kf_ABC. SqlDialect and CreateShadow both take the name from here, so the
    // translated statement and the view agree.
    return kPrefix + table.toUpper();
}

// The catalog's version of the choice EnsureObjects makes from the database. The two must agree: a
// table listed here without a view would be translated to a name that does not exist.
QSet<QString> CompanyTables(const SchemaCatalog &catalog)
{
    QSet<QString> tables;
    for (const QString &table : catalog.Tables())
        if (!IsServerTable(table) && catalog.Column(table, kCompanyColumn))
            tables.insert(table.toUpper());
    return tables;
}

sqlite3 *SqliteHandle(QSqlDatabase &db)
{
    return Handle(db);
}

// A running total for the connection that includes rows changed by triggers. Writes through the
// views happen inside INSTEAD OF triggers, which the ordinary change count leaves out; the rows of
// one statement are the difference between two readings.
qint64 SqliteTotalChanges(QSqlDatabase &db)
{
    return sqlite3_total_changes64(Handle(db));
}

void InstallSqliteGuard(QSqlDatabase &db)
{
    sqlite3 *connection = Handle(db);
    auto *guard = new ConnectionGuard;
    // The connection owns the guard from here: SQLite frees it with the function.
    if (sqlite3_create_function_v2(connection, "kf_empresa", 1, SQLITE_UTF8, guard, CompanyFunction, nullptr,
                                   nullptr, ForgetGuard) != SQLITE_OK)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(connection)));
    if (sqlite3_create_function_v2(connection, "kf_escribe", 2, SQLITE_UTF8, nullptr, WriteFunction, nullptr,
                                   nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(connection, "kf_usuario", 1, SQLITE_UTF8, nullptr, UserFunction, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(connection)));
    {
        std::lock_guard lock(gGuardsMutex);
        gGuards.insert(connection, guard);
    }
    // The authorizer receives the same guard pointer but does not own it; kf_empresa's
    // registration keeps it alive.
    sqlite3_set_authorizer(connection, Authorize, guard);
}

void PrepareSqliteGuard(QSqlDatabase &db)
{
    ConnectionGuard *guard = nullptr;
    {
        std::lock_guard lock(gGuardsMutex);
        // The lock covers only the lookup in the shared map, not the creation of the views, so
        // other connections do not wait for it.
        guard = gGuards.value(Handle(db));
    }
    if (!guard)
        throw EDatabaseError(u"La conexión SQLite no tiene su control de acceso."_s);
    EnsureObjects(db, *guard);
}

// Keeps only the address of the rights. These objects do not nest: the destructor returns the
// thread to server mode instead of restoring an earlier session.
SqliteModuleStatements::SqliteModuleStatements(QSqlDatabase &, const SessionRights &rights, Mode mode)
{
    tState.rights = &rights;
    tState.mode = mode == Mode::Read ? GuardMode::Read : GuardMode::Write;
}

SqliteModuleStatements::~SqliteModuleStatements()
{
    tState.mode = GuardMode::Server;
    tState.rights = nullptr;
}

// Runs one server statement in the middle of a session's work. The rights stay in place, and the
// earlier mode returns even when Exec throws; otherwise the module's next statements would run as
// the server's.
void SqliteModuleStatements::ServerExec(QSqlDatabase &db, const QString &sql)
{
    const auto saved = tState.mode;
    tState.mode = GuardMode::Server;
    try {
        Database::Exec(db, sql);
    } catch (...) {
        tState.mode = saved;
        throw;
    }
    tState.mode = saved;
}

QString TakeSqliteDenial()
{
    // Reading clears the reason, so a later failure of another kind does not show an old refusal.
    return std::exchange(tState.denial, QString());
}

QString SqliteStatementContext()
{
    if (tState.mode == GuardMode::Server)
        return tState.credentials ? u"server+credentials"_s : u"server"_s;
    QStringList parts{tState.mode == GuardMode::Read ? u"read"_s : u"write"_s};
    if (const SessionRights *rights = tState.rights) {
        parts << rights->user;
        QList<int> companies = rights->companies;
        std::sort(companies.begin(), companies.end());
        for (const int company : std::as_const(companies))
            parts << QString::number(company);
        QStringList programs;
        for (const auto &[company, table] : std::as_const(rights->programTables))
            programs << u"%1:%2"_s.arg(company).arg(table);
        programs.sort();
        parts << programs;
    }
    return parts.join(u'\x1f');
}

void CheckSqliteReadOnly(const QSqlQuery &query)
{
    if (tState.mode != GuardMode::Read)
        return;
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        throw EDatabaseError(u"El controlador SQLite de Qt no entrega la sentencia preparada."_s);
    CheckSqliteReadOnly(*static_cast<sqlite3_stmt *const *>(handle.constData()));
}

void CheckSqliteReadOnly(sqlite3_stmt *statement)
{
    if (tState.mode != GuardMode::Read)
        return;
    if (statement && !sqlite3_stmt_readonly(statement))
        throw EDatabaseError(
            u"Una consulta no modifica datos; los cambios van por EjecutarSQL o por ApplyUpdates."_s);
}

void SetSqliteCredentialsAccess(bool open)
{
    // Applies to the calling thread and lasts until it is called again with false.
    tState.credentials = open;
}

} // namespace kferrox::appserver
