#include "servers/appserver/SchemaInstaller.h"

#include "core/Errors.h"
#include "servers/appserver/DemoPeople.h"
#include "servers/appserver/PasswordHash.h"
#include "servers/appserver/SqlErrors.h"

#include <QDate>
#include <QFile>
#include <QSqlQuery>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// Every row inserted from this code carries the same user and time stamp, whenever the seeding is
// run.
const QString kSeedUser = u"ADMIN"_s;
const QString kSeedTime = u"2024-01-15 08:00:00.000"_s;

struct CompanyPeople {
    int company;
    int employees;
    int applicants;
};
const CompanyPeople kPeople[] = {{1, 180, 40}, {2, 120, 30}, {3, 60, 20}};

// Statements go one by one because the SQLite driver does not accept several in one exec. The
// first failure stops the script, and the message quotes up to 200 characters of the statement.
void RunScript(QSqlDatabase &db, const QString &resource)
{
    for (const QString &statement : SchemaInstaller::SplitStatements(SchemaInstaller::Resource(resource))) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            throw EDatabaseError(
                u"%1: %2\n%3"_s.arg(resource, SqlErrorText(query.lastError()), statement.left(200)));
    }
}

// Values are bound by position, so their order must match the question marks in `sql`. An
// execution error quotes the SQL text but not the bound values.
void Insert(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw EDatabaseError(SqlErrorText(query.lastError()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw EDatabaseError(SqlErrorText(query.lastError()) + u"\n"_s + sql);
}

// Reads one user and password per line, skipping blank lines and those starting with #. Only the
// hash and its parameters are stored, not the password.
void SeedCredentials(QSqlDatabase &db)
{
    for (const QString &raw : SchemaInstaller::Resource(u":/db/demo/passwords.txt"_s).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype separator = line.indexOf(u';');
        // Zero is refused as well as -1, since a leading semicolon means an empty user name. Only
        // the first semicolon separates, so "ana;x;y" gives the user "ana" and the password "x;y".
        if (separator <= 0)
            throw Exception(u"passwords.txt: se esperaba usuario;contraseña y se leyó \"%1\""_s.arg(line));
        const PasswordHash hash = PasswordHash::Create(line.mid(separator + 1));
        Insert(db,
               u"INSERT INTO GN_CLAVE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_USUA, ALG_CLAV, ITE_CLAV, SAL_CLAV, "
               u"HAS_CLAV) "
               "VALUES (?, ?, 'A', ?, ?, ?, ?, ?)"_s,
               {kSeedUser, kSeedTime, line.left(separator), hash.algorithm, hash.iterations, hash.salt,
                hash.hash});
    }
}

void SeedPeople(QSqlDatabase &db)
{
    DemoPeople people(SchemaInstaller::Resource(u":/db/demo/nombres.txt"_s));
    // Incremented before use and not reset per company, so numbers start at 1001 and do not repeat
    // between companies.
    int contract = 1000;
    for (const CompanyPeople &c : kPeople) {
        const QList<DemoPerson> employees = people.Make(c.employees);
        // The index is needed because employees at even positions also get a BI_EMPDO row, except
        // in company 3. With 180 and 120 employees that makes 90 rows for company 1 and 60 for
        // company 2.
        for (qsizetype i = 0; i < employees.size(); ++i) {
            const DemoPerson &e = employees[i];
            Insert(db,
                   u"INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, ACT_USUA, ACT_HORA, "
                   u"ACT_ESTA) "
                   "VALUES (?, ?, ?, ?, ?, ?, 'A')"_s,
                   {c.company, e.id, e.givenNames, e.surnames, kSeedUser, kSeedTime});
            // A draw of 0 leaves the employee without a contract, so the demo data also contains
            // that case.
            if (people.Next(10u) != 0) {
                const QDate hired = QDate(2010, 1, 4).addDays(people.Next(5000u));
                Insert(db,
                       u"INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NUM_CONT, FEC_INGR, IND_ACTI, ADJ_GUID, "
                       u"ACT_USUA, "
                       "ACT_HORA, ACT_ESTA) VALUES (?, ?, ?, ?, ?, NULL, ?, ?, 'A')"_s,
                       {c.company, e.id, ++contract, hired.toString(u"yyyy-MM-dd 00:00:00.000"_s),
                        people.Next(8u) == 0 ? u"R"_s : u"A"_s, kSeedUser, kSeedTime});
            }
            // Half of the employees already have their base row of documents.
            if (i % 2 == 0 && c.company != 3)
                Insert(db,
                       u"INSERT INTO BI_EMPDO (COD_EMPR, COD_EMPL, COD_DOCU, NUM_DOCU, ACT_USUA, ACT_HORA, "
                       u"ACT_ESTA, "
                       "EST_DOCU, DAT_VERI, IND_VERM) VALUES (?, ?, 0, '0', ?, ?, 'A', 'V', 'N', 'N')"_s,
                       {c.company, e.id, kSeedUser, kSeedTime});
        }
        // Applicants go only into RL_EMPLE, with no contract or document row.
        for (const DemoPerson &a : people.Make(c.applicants))
            Insert(db,
                   u"INSERT INTO RL_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, ADJ_GUID, ACT_USUA, "
                   u"ACT_HORA, "
                   "ACT_ESTA) VALUES (?, ?, ?, ?, NULL, ?, ?, 'A')"_s,
                   {c.company, a.id, a.givenNames, a.surnames, kSeedUser, kSeedTime});
    }
}

// An error log detail of an older server: keyed by RMT_ERRO alone.
bool HasOldLogKey(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(u"PRAGMA main.table_info('GN_DLOGE')"_s))
        throw EDatabaseError(SqlErrorText(query.lastError()));
    bool found = false;
    while (query.next()) {
        found = true;
        if (query.value(1).toString().compare(u"COD_EMPR"_s, Qt::CaseInsensitive) == 0 &&
            query.value(5).toInt() > 0)
            return false;
    }
    return found;
}

} // namespace

QString SchemaInstaller::Resource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(u"el servidor se compiló sin %1"_s.arg(path));
    return QString::fromUtf8(file.readAll());
}

QStringList SchemaInstaller::SplitStatements(const QString &script)
{
    QStringList statements;
    QString current;
    bool inString = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (!inString && c == u'-' && i + 1 < script.size() && script[i + 1] == u'-') {
            while (i < script.size() && script[i] != u'\n')
                ++i;
            current += u'\n';
            continue;
        }
        if (c == u'\'')
            inString = !inString;
        if (c == u';' && !inString) {
            const QString text = current.simplified().toUpper();
            if (text.startsWith(u"CREATE TRIGGER"_s) && !text.endsWith(u" END"_s)) {
                current += c;
                continue;
            }
            if (!current.trimmed().isEmpty())
                statements.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());
    return statements;
}

void SchemaInstaller::Upgrade(Database &database)
{
    if (database.Engine() != SqlEngine::SQLite)
        return;
    QSqlDatabase db = database.Connection();
    WriteTransaction transaction(database, db);
    if (!HasOldLogKey(db))
        return;
    // The old table steps aside with its rows, the current one is made, and the rows move over
    // with their numbers.
    Database::Exec(db, u"ALTER TABLE GN_DLOGE RENAME TO GN_DLOGE_ANTERIOR"_s);
    Database::Exec(db, u"DROP INDEX IF EXISTS GN_DLOGE_RUN"_s);
    Database::Exec(db, u"DROP INDEX IF EXISTS GN_DLOGE_NUM"_s);
    Database::Exec(db, u"DROP TRIGGER IF EXISTS kf_gn_dloge_numero"_s);
    RunScript(db, u":/db/schema/sqlite.sql"_s);
    const QString columns =
        u"ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, "
        u"RMT_ERRO, RMT_THRD, TXT_ERRO"_s;
    Database::Exec(db, u"INSERT INTO GN_DLOGE (%1) SELECT %1 FROM GN_DLOGE_ANTERIOR"_s.arg(columns));
    Database::Exec(db, u"DROP TABLE GN_DLOGE_ANTERIOR"_s);
    transaction.Commit();
}

QStringList SchemaInstaller::Install(Database &database)
{
    Upgrade(database);
    QSqlDatabase db = database.Connection();
    {
        CredentialsAccess access; // the credentials table is created here too
        WriteTransaction transaction(database, db);
        RunScript(db, u":/db/schema/tables.sql"_s);
        RunScript(db, database.Engine() == SqlEngine::SQLite ? u":/db/schema/sqlite.sql"_s
                                                             : u":/db/schema/postgresql.sql"_s);
        transaction.Commit();
    }
    QStringList warnings;
    const QString roles = database.InstallRoles();
    if (!roles.isEmpty())
        warnings.append(roles);
    return warnings;
}

void SchemaInstaller::SeedDemo(Database &database)
{
    QSqlDatabase db = database.Connection();
    CredentialsAccess access;
    WriteTransaction transaction(database, db);
    QSqlQuery count(db);
    // If this query fails, the tables are taken to be missing and the message points to --init-db.
    if (!count.exec(u"SELECT COUNT(*) FROM GN_EMPRE"_s))
        throw EDatabaseError(u"faltan las tablas (ejecute antes --init-db): "_s +
                             SqlErrorText(count.lastError()));
    if (count.next() && count.value(0).toInt() > 0)
        throw Exception(u"la base ya tiene empresas; la demostración solo se carga en una base vacía"_s);
    // Releases the SELECT before the same connection starts writing.
    count.finish();
    RunScript(db, u":/db/demo/demo.sql"_s);
    SeedCredentials(db);
    SeedPeople(db);
    transaction.Commit();
}

} // namespace kferrox::appserver
