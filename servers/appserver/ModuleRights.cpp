#include "servers/appserver/ModuleRights.h"

#include "core/Errors.h"
#include "servers/appserver/Database.h"
#include "servers/appserver/SqlErrors.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

#include <mutex>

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

bool IsServerTable(const QString &table)
{
    static const QStringList tables{u"GN_CLAVE"_s, u"GN_INTEN"_s, u"GN_LLSES"_s, u"GN_SESIO"_s};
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

namespace {

// The tables of a tree definition, remembered by its text: the definitions are read afresh for
// every write, but they seldom change and their JSON need not be parsed each time.
QStringList TreeProgramTablesOf(const QString &treeJson)
{
    static std::mutex lock;
    static QHash<QString, QStringList> known;
    {
        std::lock_guard guard(lock);
        if (const auto it = known.constFind(treeJson); it != known.constEnd())
            return *it;
    }
    const QStringList tables = TreeProgramTables(treeJson);
    std::lock_guard guard(lock);
    if (known.size() >= 256)
        known.clear();
    known.insert(treeJson, tables);
    return tables;
}

// Runs one of the rights' statements, prepared once per connection; `read` takes each row.
template <typename Read>
void ReadRights(QSqlDatabase &db, const QString &sql, const QVariantList &values, Read read)
{
    QSqlError error;
    const std::shared_ptr<QSqlQuery> query = Database::PrepareRepeated(db, sql, QString(), error);
    if (!query)
        throw EDatabaseError(SqlErrorText(error));
    for (qsizetype i = 0; i < values.size(); ++i)
        query->bindValue(int(i), values[i]);
    if (!query->exec()) {
        error = query->lastError();
        query->finish();
        throw EDatabaseError(SqlErrorText(error));
    }
    while (query->next())
        read(*query);
    error = query->lastError();
    query->finish();
    if (error.isValid())
        throw EDatabaseError(SqlErrorText(error));
}

} // namespace

SessionRights LoadSessionRights(QSqlDatabase &db, const QString &user, bool withPrograms)
{
    SessionRights rights;
    rights.user = user;
    ReadRights(db, u"SELECT DISTINCT COD_EMPR FROM GN_UEMPR WHERE UPPER(RTRIM(COD_USUA)) = ?"_s,
               {user.trimmed().toUpper()},
               [&](const QSqlQuery &row) { rights.companies.append(row.value(0).toInt()); });
    if (!withPrograms || rights.companies.isEmpty())
        return rights;

    ReadRights(db, u"SELECT COD_EMPR, DAT_FEXD FROM GN_PAFEX"_s, {}, [&](const QSqlQuery &row) {
        const int company = row.value(0).toInt();
        if (!rights.HasCompany(company))
            return;
        for (const QString &table : TreeProgramTablesOf(row.value(1).toString()))
            rights.programTables.insert({company, table});
    });
    return rights;
}

QString NoCompanyMessage(const QString &user)
{
    return u"El usuario %1 no tiene permisos en ninguna empresa: su sesión no lee ni escribe datos. Pida al "
           u"administrador del sistema los permisos de sus empresas."_s.arg(user);
}

} // namespace kferrox::appserver
