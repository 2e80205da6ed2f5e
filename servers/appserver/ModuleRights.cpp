/*
 * Holds the fixed rules on tables and functions and loads the part that depends on the user. The
 * fixed lists are built on first use and handed out by reference. LoadSessionRights reads the
 * user's companies and, on request, collects through TreeProgramTables the program tables those
 * companies define. The resulting SessionRights answers row by row through MayWriteRow, while
 * ModuleMayWrite answers for a table and a kind of write without regard to company.
 */
#include "servers/appserver/ModuleRights.h"

#include "core/Errors.h"
#include "servers/appserver/SqlErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

// The flags stand for insert, update and delete, in that order. Names must be in upper case,
// because MayWriteRow compares them exactly against an upper-cased name.
const QList<ModuleWrite> &ModuleWrites()
{
    static const QList<ModuleWrite> writes{
        // The importer: an employee's documents and the stored files' GUIDs.
        {u"BI_EMPDO"_s, true, true, true},
        // Notes, their files and the employees they name.
        {u"GN_NOTAS"_s, true, true, true},
        {u"GN_NFILE"_s, true, true, true},
        {u"GN_CONOT"_s, true, true, true},
        // The process log, its flags and the per-table numbering.
        {u"GN_DLOGE"_s, true, true, true},
        {u"GN_DLOGF"_s, true, true, true},
        {u"GN_LOGPR"_s, true, true, true},
        {u"GN_RGPRO"_s, true, true, true},
        {u"GN_CORMT"_s, true, true, true},
        // Document consecutive numbers only advance.
        {u"GN_CONSE"_s, false, true, false},
        {u"GN_PERCO"_s, false, true, false},
    };
    return writes;
}

// A table that is not listed may not be written at all. GN_CONSE allows Update but neither Insert
// nor Delete, so its rows can be changed but not added or removed.
bool ModuleMayWrite(const QString &table, WriteKind kind)
{
    for (const ModuleWrite &write : ModuleWrites())
        if (write.table.compare(table, Qt::CaseInsensitive) == 0)
            return kind == WriteKind::Insert   ? write.insert
                   : kind == WriteKind::Update ? write.update
                                               : write.remove;
    return false;
}

const QStringList &ProgramTableColumns()
{
    static const QStringList columns{u"ADJ_GUID"_s, u"ACT_USUA"_s, u"ACT_HORA"_s, u"ACT_ESTA"_s};
    return columns;
}

// Among them are the password hashes that LoginService reads and the failure counts of
// LoginThrottle. The whole name is compared, ignoring case, so it must come without schema or
// brackets.
bool IsServerTable(const QString &table)
{
    static const QStringList tables{u"GN_CLAVE"_s, u"GN_INTEN"_s, u"GN_LLSES"_s};
    return tables.contains(table, Qt::CaseInsensitive);
}

// A lookup in the set is case-sensitive, so a function name has to be lower-cased before it is
// searched here.
const QSet<QString> &SqliteFunctions()
{
    // Pure functions of their arguments: nothing here reads the file, the process or the schema.
    static const QSet<QString> functions{
        u"abs"_s,       u"avg"_s,        u"char"_s,         u"coalesce"_s,     u"count"_s,
        u"date"_s,      u"datetime"_s,   u"glob"_s,         u"group_concat"_s, u"hex"_s,
        u"ifnull"_s,    u"iif"_s,        u"instr"_s,        u"julianday"_s,    u"length"_s,
        u"like"_s,      u"lower"_s,      u"ltrim"_s,        u"max"_s,          u"min"_s,
        u"nullif"_s,    u"printf"_s,     u"format"_s,       u"quote"_s,        u"replace"_s,
        u"round"_s,     u"rtrim"_s,      u"sign"_s,         u"strftime"_s,     u"substr"_s,
        u"substring"_s, u"sum"_s,        u"time"_s,         u"total"_s,        u"trim"_s,
        u"typeof"_s,    u"unicode"_s,    u"upper"_s,        u"unixepoch"_s,    u"row_number"_s,
        u"rank"_s,      u"dense_rank"_s, u"percent_rank"_s, u"cume_dist"_s,    u"ntile"_s,
        u"lag"_s,       u"lead"_s,       u"first_value"_s,  u"last_value"_s,   u"nth_value"_s,
    };
    return functions;
}

// Expects an object whose members are arrays of program objects, each naming its table under
// "tabla". {"X":[{"tabla":" gn_abc "}]} gives GN_ABC. Text that does not parse leaves an empty
// root, so the loop does not run.
QStringList TreeProgramTables(const QString &treeJson)
{
    QStringList tables;
    const QJsonDocument document = QJsonDocument::fromJson(treeJson.toUtf8());
    const QJsonObject root = document.object();
    for (auto module = root.constBegin(); module != root.constEnd(); ++module) {
        // A member that is not an array is skipped, and the remaining ones still count.
        if (!module->isArray())
            continue;
        for (const QJsonValue &program : module->toArray()) {
            // An entry that is no object, or has no text under "tabla", ends up as an empty string
            // and is dropped below.
            const QString table = program.toObject().value(u"tabla"_s).toString().trimmed().toUpper();
            if (!table.isEmpty() && !tables.contains(table))
                tables.append(table);
        }
    }
    return tables;
}

// Judges the row's company, not the kind of write, which is the task of ModuleMayWrite. A table
// the module writes itself needs a right in that company; any other table must be listed for
// exactly that company. Rights loaded without programs therefore refuse every program table.
bool SessionRights::MayWriteRow(int company, const QString &table) const
{
    const QString name = table.toUpper();
    for (const ModuleWrite &write : ModuleWrites())
        if (write.table == name)
            return HasCompany(company);
    return programTables.contains({company, name});
}

// The user is kept as given, but the query compares it trimmed and in upper case. A user without
// rights yields an empty company list, not an error.
SessionRights LoadSessionRights(QSqlDatabase &db, const QString &user, bool withPrograms)
{
    SessionRights rights;
    rights.user = user;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(u"SELECT DISTINCT COD_EMPR FROM GN_UEMPR WHERE UPPER(RTRIM(COD_USUA)) = ?"_s))
        throw EDatabaseError(SqlErrorText(query.lastError()));
    query.addBindValue(user.trimmed().toUpper());
    if (!query.exec())
        throw EDatabaseError(SqlErrorText(query.lastError()));
    while (query.next())
        rights.companies.append(query.value(0).toInt());
    // The tree definitions are read and parsed when a caller asks for them and the user has a
    // company they could apply to.
    if (!withPrograms || rights.companies.isEmpty())
        return rights;

    QSqlQuery trees(db);
    trees.setForwardOnly(true);
    if (!trees.exec(u"SELECT COD_EMPR, DAT_FEXD FROM GN_PAFEX"_s))
        throw EDatabaseError(SqlErrorText(trees.lastError()));
    while (trees.next()) {
        const int company = trees.value(0).toInt();
        // Trees of other companies are passed over before their JSON is parsed. A user with rights
        // in 3 gets nothing from a tree of company 7, even if it names the same table.
        if (!rights.HasCompany(company))
            continue;
        // The company is stored with each table, so a table defined for 3 does not become writable
        // in 7. Several trees naming the same table leave a single entry in the set.
        for (const QString &table : TreeProgramTables(trees.value(1).toString()))
            rights.programTables.insert({company, table});
    }
    return rights;
}

QString NoCompanyMessage(const QString &user)
{
    return u"El usuario %1 no tiene permisos en ninguna empresa: su sesión no lee ni escribe datos. Pida al "
           u"administrador del sistema los permisos de sus empresas."_s.arg(user);
}

} // namespace kferrox::appserver
