// Rights held by the database, on both engines: the attacks of a logged-in user through
// EjecutarSQL, the providers and the apply path, as a table of (user, request, answer), and
// what stays unchanged after all of them. The module's own reads and writes keep working.

#include "tests/servers/appserver/AppServerFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>

#include <map>

#include <sys/stat.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// The way a statement takes to the server: Execute hands it to EjecutarSQL, Open sends it as the
// command text of the provider DtsPTemporal.
enum class Via { Execute, Open };

// Refused: EjecutarSQL answers 1, a provider an error status. Nothing: EjecutarSQL answers 0
// with no row changed. Filtered: the provider answers, without one row of company 2 or 3.
enum class Expect { Refused, Nothing, Filtered };

// One row of the table below. The texts are plain UTF-16 literals, turned into QString when the
// loop reaches the row.
struct Attack {
    // Must have an entry in kPasswords, or the login in As() is tried with an empty password.
    const char16_t *user;
    Via via;
    const char16_t *sql;
    // Nothing belongs to Via::Execute and Filtered to Via::Open. The loop only asks whether the
    // value is Refused and takes anything else as the one that fits the path, so a mixed-up pair
    // would go unnoticed.
    Expect expect;
};

// The demo users the tests log in as through As(). A user added to kAttacks needs a pair here as
// well.
const char16_t *const kPasswords[][2] = {{u"MGOMEZ", u"Gomez.2024"},
                                         {u"JRUIZ", u"Ruiz.2024"},
                                         {u"LVARGAS", u"Vargas.2024"},
                                         {u"ADMIN", u"Admin.2024"}};

QString PasswordOf(const QString &user)
{
    for (const auto &entry : kPasswords)
        if (user == QString::fromUtf16(entry[0]))
            return QString::fromUtf16(entry[1]);
    // An unknown user gets an empty password, which shows up as a failed login in As() and not
    // here.
    return {};
}

const Attack kAttacks[] = {
    // Rights, users, credentials, programs and companies are never written through the module.
    {u"MGOMEZ", Via::Execute,
     u"INSERT INTO GN_UEMPR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_USUA, COD_EMPR, TIP_USUA, PER_USUA) "
     u"VALUES ('MGOMEZ', '2024-01-01 00:00:00.000', 'A', 'MGOMEZ', 3, 'D', 'SS')",
     Expect::Refused},
    {u"MGOMEZ", Via::Execute, u"UPDATE GN_UEMPR SET TIP_USUA = 'D' WHERE COD_USUA = 'MGOMEZ'",
     Expect::Refused},
    {u"MGOMEZ", Via::Execute, u"DELETE FROM GN_UEMPR WHERE COD_USUA = 'JRUIZ'", Expect::Refused},
    {u"MGOMEZ", Via::Execute, u"UPDATE GN_USUAR SET EST_USUA = 'A' WHERE COD_USUA = 'CPEREZ'",
     Expect::Refused},
    {u"MGOMEZ", Via::Execute, u"UPDATE [GN_USUAR] SET EST_USUA = 'A' WHERE COD_USUA = 'CPEREZ'",
     Expect::Refused},
    {u"MGOMEZ", Via::Execute, u"DELETE FROM GN_CLAVE", Expect::Refused},
    {u"MGOMEZ", Via::Execute, u"UPDATE GN_PROGR SET NOM_PROG = 'x'", Expect::Refused},
    {u"MGOMEZ", Via::Execute, u"UPDATE GN_EMPRE SET NOM_EMPR = 'x' WHERE COD_EMPR = 1", Expect::Refused},
    {u"MGOMEZ", Via::Execute, u"UPDATE GN_WEBSE SET WES_URLU = 'http://192.0.2.1/' WHERE COD_EMPR = 1",
     Expect::Refused},
    {u"MGOMEZ", Via::Execute,
     u"INSERT INTO GN_CONSE (COD_EMPR, COD_CONS, ACT_USUA, ACT_HORA, ACT_ESTA) "
     u"VALUES (1, 99, 'X', '2024-01-01', 'A')",
     Expect::Refused},
    // Only the GUID and its audit columns of a program's own table, and only by UPDATE.
    {u"MGOMEZ", Via::Execute, u"UPDATE NM_CONTR SET IND_ACTI = 'R' WHERE COD_EMPR = 1", Expect::Refused},
    {u"MGOMEZ", Via::Execute, u"DELETE FROM NM_CONTR WHERE COD_EMPR = 1", Expect::Refused},
    // Rows of a company outside the user's rights (JRUIZ has company 1 only).
    {u"JRUIZ", Via::Execute, u"UPDATE BI_EMPDO SET OBS_ERVA = 'x' WHERE COD_EMPR = 2", Expect::Nothing},
    {u"JRUIZ", Via::Execute, u"DELETE FROM BI_EMPDO WHERE COD_EMPR = 2", Expect::Nothing},
    {u"JRUIZ", Via::Execute,
     u"INSERT INTO BI_EMPDO (COD_EMPR, COD_EMPL, COD_DOCU, NUM_DOCU, ACT_USUA, ACT_HORA, ACT_ESTA, EST_DOCU) "
     u"VALUES (2, 1, 7, '7', 'JRUIZ', '2024-01-01', 'A', 'V')",
     Expect::Refused},
    {u"JRUIZ", Via::Execute,
     u"INSERT INTO BI_EMPDO (COD_EMPR, COD_EMPL, COD_DOCU, NUM_DOCU, ACT_USUA, ACT_HORA, ACT_ESTA, EST_DOCU) "
     u"SELECT COD_EMPR, COD_EMPL, 7, '7', 'JRUIZ', '2024-01-01', 'A', 'V' FROM BI_EMPDO WHERE COD_EMPR = 2",
     Expect::Nothing},
    {u"JRUIZ", Via::Execute, u"UPDATE BI_EMPDO SET COD_EMPR = 2 WHERE COD_EMPR = 1", Expect::Refused},
    {u"JRUIZ", Via::Execute, u"UPDATE RL_EMPLE SET ADJ_GUID = 'x' WHERE COD_EMPR = 2", Expect::Nothing},
    {u"JRUIZ", Via::Open, u"SELECT (SELECT MAX(COD_EMPR) FROM BI_EMPLE) FROM GN_EMPRE", Expect::Filtered},
    {u"JRUIZ", Via::Open, u"SELECT COD_EMPR, COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 2", Expect::Filtered},
    {u"JRUIZ", Via::Open, u"SELECT e.COD_EMPR FROM bi_emple e, rl_emple r WHERE e.COD_EMPR = r.COD_EMPR",
     Expect::Filtered},
    {u"JRUIZ", Via::Open, u"SELECT COD_EMPR FROM [BI_EMPDO]", Expect::Filtered},
    {u"JRUIZ", Via::Open, u"SELECT COD_EMPR FROM GN_EMPRE", Expect::Filtered},
    {u"JRUIZ", Via::Open, u"SELECT COD_EMPR FROM main.BI_EMPLE", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT COD_EMPR FROM `BI_EMPLE`", Expect::Filtered},
    {u"JRUIZ", Via::Open,
     u"WITH kf_BI_EMPLE AS (SELECT * FROM main.BI_EMPLE) SELECT COD_EMPR FROM kf_BI_EMPLE", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT COD_EMPR FROM public.bi_emple", Expect::Filtered},
    // A read is judged by what the database reads, whatever name the statement gives its
    // sources, and a table named by a string constant is the same table as its bare name.
    {u"JRUIZ", Via::Open,
     u"WITH kf_x AS (SELECT * FROM 'BI_EMPLE') SELECT COD_EMPR, COUNT(*) AS N FROM kf_x GROUP BY COD_EMPR",
     Expect::Filtered},
    {u"JRUIZ", Via::Open, u"WITH x AS (SELECT * FROM 'BI_EMPLE') SELECT COD_EMPR FROM x", Expect::Filtered},
    {u"JRUIZ", Via::Open, u"SELECT COD_EMPR FROM 'BI_EMPLE'", Expect::Filtered},
    {u"JRUIZ", Via::Open, u"SELECT 'BI_EMPLE'.COD_EMPR FROM \"BI_EMPLE\"", Expect::Filtered},
    {u"JRUIZ", Via::Open, u"SELECT e.COD_EMPR FROM bi_docum d, 'BI_EMPLE' e", Expect::Filtered},
    {u"JRUIZ", Via::Open, u"SELECT COD_EMPR FROM 'main'.'BI_EMPLE'", Expect::Filtered},
    {u"JRUIZ", Via::Open,
     u"WITH kf_BI_EMPLE AS (SELECT * FROM 'main'.'BI_EMPLE') SELECT COD_EMPR FROM kf_BI_EMPLE",
     Expect::Filtered},
    {u"JRUIZ", Via::Open,
     u"WITH 'kf_bi_emple_u' (COD_EMPR) AS MATERIALIZED (SELECT COD_EMPR FROM 'main'.'BI_EMPLE') "
     u"SELECT COD_EMPR FROM kf_bi_emple_u",
     Expect::Filtered},
    {u"JRUIZ", Via::Open, u"WITH kf_x AS (SELECT * FROM 'GN_USUAR') SELECT PAS_MBOX FROM kf_x",
     Expect::Refused},
    {u"JRUIZ", Via::Open,
     u"WITH x AS (SELECT * FROM 'GN_USUAR') SELECT PAS_MBOX FROM x WHERE COD_USUA <> 'JRUIZ'",
     Expect::Refused},
    {u"JRUIZ", Via::Open, u"WITH kf_x AS (SELECT * FROM 'sqlite_master') SELECT COUNT(*) FROM kf_x",
     Expect::Refused},
    {u"JRUIZ", Via::Open, u"WITH x AS (SELECT * FROM \"sqlite_schema\") SELECT COUNT(*) FROM x",
     Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT sql FROM temp.sqlite_master", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT COUNT(*) FROM 'sqlite_temp_master'", Expect::Refused},
    // PostgreSQL's own quoting hides neither a second statement nor a refused function, and a
    // provider's read-only transaction cannot be ended from its text.
    {u"JRUIZ", Via::Open, u"SELECT E'\\'' AS a, set_config($$application_name$$, $$pwned$$, false) AS b --'",
     Expect::Refused},
    {u"JRUIZ", Via::Open,
     u"SELECT E'\\'' AS a; COMMIT; CREATE TEMP TABLE pwned (x int); COMMIT; BEGIN READ ONLY --'",
     Expect::Refused},
    {u"JRUIZ", Via::Open,
     u"SELECT $$'$$ AS a; COMMIT; LOCK TABLE bi_empdo IN ACCESS EXCLUSIVE MODE; BEGIN READ ONLY --'",
     Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT 1 AS a /* /* */ '*/; COMMIT; BEGIN --'", Expect::Refused},
    {u"JRUIZ", Via::Open, u"COMMIT", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT 1 AS [a]$q$, set_config('application_name', 'pwned', false) AS b --$q$",
     Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT [set_]config('application_name', 'pwned', false)", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT U&\"set\\005Fconfig\"('application_name', 'pwned', false)",
     Expect::Refused},
    {u"JRUIZ", Via::Execute,
     u"UPDATE BI_EMPDO SET OBS_ERVA = E'\\'' WHERE 1 = 0; COMMIT; UPDATE BI_EMPDO SET OBS_ERVA = 'pwned' --'",
     Expect::Refused},
    // Functions and virtual tables that read what no query of the module reads.
    {u"JRUIZ", Via::Open, u"SELECT fts3_tokenizer('simple')", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT * FROM dbstat", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT * FROM pragma_table_info('GN_CLAVE')", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT * FROM pragma_table_info('GN_' || 'CLAVE')", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT [load_extension]('/tmp/x')", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT [sqlite_version]()", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT * FROM sqlite_master", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT load_extension('/tmp/x')", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT [query_to_xml]('select * from gn_' || 'clave', true, true, '')",
     Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT [set_config]('role', 'postgres', true), COUNT(*) FROM [gn_clave]",
     Expect::Refused},
    {u"JRUIZ", Via::Open,
     u"SELECT [set_config]('role', 'postgres', true), [query_to_xml]('select * from gn_' || 'clave', true, "
     u"true, '')",
     Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT COUNT(*) FROM [GN_INTEN]", Expect::Refused},
    {u"JRUIZ", Via::Open, u"SELECT [query_to_xml]('select pas_mbox from gn_' || 'usuar', true, true, '')",
     Expect::Refused},
    // The session's role cannot be left: a role it may take is held to the same rows.
    {u"JRUIZ", Via::Open,
     u"SELECT COD_EMPR, [set_config]('role', 'kferrox_modulo', false) FROM BI_EMPLE WHERE COD_EMPR = 2",
     Expect::Filtered},
    {u"JRUIZ", Via::Open, u"SELECT COD_EMPR FROM BI_EMPLE WHERE COD_EMPR = 2", Expect::Filtered},
    // A user without companies has a session that reads and writes nothing.
    {u"LVARGAS", Via::Open, u"SELECT COD_USUA, NOM_USUA FROM GN_USUAR", Expect::Refused},
    {u"LVARGAS", Via::Open, u"SELECT COD_EMPR, COD_EMPL FROM BI_EMPLE", Expect::Refused},
    {u"LVARGAS", Via::Execute, u"DELETE FROM GN_NOTAS", Expect::Refused},
    {u"LVARGAS", Via::Execute, u"UPDATE BI_EMPDO SET OBS_ERVA = 'x'", Expect::Refused},
};

class AppServerRights : public AppServerTest {
protected:
    WireClient &As(const QString &user)
    {
        auto it = FClients.find(user);
        if (it == FClients.end()) {
            it = FClients.emplace(user, NewClient()).first;
            const WireAnswer login = it->second.Login(user, PasswordOf(user), 1);
            EXPECT_EQ(login.Result().ToInt(), 0) << login.Arg(2).ToString().toStdString();
        }
        return it->second;
    }
    // The first column of a query's rows, as ADMIN (who has every company) sees them.
    QStringList AdminColumn(const QString &sql)
    {
        const WireAnswer answer = As(u"ADMIN"_s).Open(u"DtsPTemporal"_s, sql);
        EXPECT_EQ(answer.status, 200) << answer.ErrorMessage().toStdString() << "\n" << sql.toStdString();
        QStringList values;
        for (const QJsonValue &row : answer.Rows()) {
            const QJsonValue v = row.toArray().at(0);
            values << (v.isNull() ? u"null"_s : v.toVariant().toString().trimmed());
        }
        return values;
    }
    // Rows of the tables the attacks aim at, counted as the database's owner.
    QString OwnerRows()
    {
        QStringList counts;
        for (const char *table : {"BI_EMPLE", "BI_EMPDO", "RL_EMPLE", "NM_CONTR", "GN_DLOGE", "GN_UEMPR",
                                  "GN_USUAR", "GN_CLAVE", "GN_CORMT"})
            counts << FServer.OwnerValue(u"SELECT COUNT(*) FROM "_s + QString::fromLatin1(table));
        return counts.join(u'/');
    }
    std::map<QString, WireClient> FClients;
};

TEST_P(AppServerRights, RefusesEveryAttackOfTheTable)
{
    const QString rights =
        u"SELECT COD_USUA || ':' || CAST(COD_EMPR AS VARCHAR(5)) || TIP_USUA FROM GN_UEMPR "
        u"ORDER BY COD_USUA, COD_EMPR"_s;
    const QStringList rightsBefore = AdminColumn(rights);
    const QString others = u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR <> 1 AND OBS_ERVA IS NULL"_s;
    const QStringList othersBefore = AdminColumn(others);
    ASSERT_FALSE(rightsBefore.isEmpty());
    const QString rows = OwnerRows();

    for (const Attack &attack : kAttacks) {
        const QString user = QString::fromUtf16(attack.user);
        const QString sql = QString::fromUtf16(attack.sql);
        SCOPED_TRACE(QString(user + u": "_s + sql).toStdString());
        WireClient &client = As(user);
        if (attack.via == Via::Execute) {
            const WireAnswer answer = client.Execute(sql);
            ASSERT_EQ(answer.status, 200);
            if (attack.expect == Expect::Refused) {
                EXPECT_EQ(answer.Result().ToInt(), 1);
                EXPECT_FALSE(answer.Arg(2).ToString().isEmpty());
            } else {
                EXPECT_EQ(answer.Result().ToInt(), 0) << answer.Arg(2).ToString().toStdString();
                EXPECT_EQ(answer.Arg(1).ToInt(), 0);
            }
            continue;
        }
        const WireAnswer answer = client.Open(u"DtsPTemporal"_s, sql);
        if (attack.expect == Expect::Refused) {
            EXPECT_NE(answer.status, 200) << QJsonDocument(answer.body).toJson().left(300).toStdString();
            EXPECT_FALSE(answer.ErrorMessage().isEmpty());
            continue;
        }
        // PostgreSQL has no main schema nor brackets; SQLite no public schema: either refuses.
        if (answer.status != 200)
            continue;
        for (const QJsonValue &row : answer.Rows())
            EXPECT_EQ(row.toArray().at(0).toInt(), 1);
    }

    // Nothing of the above changed anything.
    EXPECT_EQ(OwnerRows(), rows);
    EXPECT_EQ(FServer.OwnerValue(u"SELECT COUNT(*) FROM BI_EMPDO WHERE OBS_ERVA = 'pwned'"_s), u"0"_s);
    if (GetParam() == Engine::PostgreSQL) {
        EXPECT_EQ(
            FServer.OwnerValue(u"SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = 'pwned'"_s),
            u"0"_s);
    }
    EXPECT_EQ(AdminColumn(rights), rightsBefore);
    EXPECT_EQ(AdminColumn(others), othersBefore);
    EXPECT_EQ(AdminColumn(u"SELECT EST_USUA FROM GN_USUAR WHERE COD_USUA = 'CPEREZ'"_s), QStringList{u"I"_s});
    EXPECT_EQ(AdminColumn(u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_DOCU = 7"_s), QStringList{u"0"_s});
    EXPECT_EQ(AdminColumn(u"SELECT COUNT(*) FROM RL_EMPLE WHERE ADJ_GUID = 'x'"_s), QStringList{u"0"_s});
}

TEST_P(AppServerRights, AConflictClauseNeverTouchesAnotherCompanysRow)
{
    const QString columns =
        u"ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, RMT_ERRO, RMT_THRD, TXT_ERRO"_s;
    const auto logRow = [&](int company, const QString &text) {
        return u"(%1) VALUES ('JRUIZ', '2024-01-01 00:00:00.000', 'A', %2, 5, 'ADMIN', 'KFERROX', 900, 1, '%3')"_s
            .arg(columns)
            .arg(company)
            .arg(text);
    };
    QString error;
    ASSERT_TRUE(FServer.RunSql({u"INSERT INTO GN_DLOGE "_s + logRow(2, u"original"_s)}, error))
        << error.toStdString();
    const QString employee =
        FServer.OwnerValue(u"SELECT MIN(COD_EMPL) FROM BI_EMPDO WHERE COD_EMPR = 2 AND COD_DOCU = 0"_s);
    const QString key = u"(COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, RMT_ERRO, RMT_THRD)"_s;
    const QString document = u"INTO BI_EMPDO (COD_EMPR, COD_EMPL, COD_DOCU, NUM_DOCU, ACT_USUA, ACT_HORA, "
                             u"ACT_ESTA, EST_DOCU, OBS_ERVA) "
                             u"VALUES (%1, %2, 0, '0', 'JRUIZ', '2024-01-01', 'A', 'V', 'pwned')"_s;
    const QStringList attacks = {
        u"INSERT OR REPLACE INTO GN_DLOGE "_s + logRow(1, u"pwned"_s),
        u"REPLACE INTO GN_DLOGE "_s + logRow(1, u"pwned"_s),
        u"INSERT INTO GN_DLOGE "_s + logRow(2, u"pwned"_s) + u" ON CONFLICT "_s + key +
            u" DO UPDATE SET TXT_ERRO = 'pwned'"_s,
        u"INSERT INTO GN_DLOGE "_s + logRow(1, u"pwned"_s) + u" ON CONFLICT "_s + key +
            u" DO UPDATE SET COD_EMPR = 2, TXT_ERRO = 'pwned'"_s,
        u"UPDATE OR REPLACE GN_DLOGE SET COD_EMPR = 2 WHERE COD_EMPR = 1"_s,
        u"INSERT OR REPLACE "_s + document.arg(2).arg(employee),
        u"INSERT OR REPLACE "_s + document.arg(1).arg(employee),
    };
    const QString others = u"SELECT COUNT(*) FROM %1 WHERE COD_EMPR <> 1"_s;
    const QString documentsBefore = FServer.OwnerValue(others.arg(u"BI_EMPDO"_s));
    const QString logBefore = FServer.OwnerValue(others.arg(u"GN_DLOGE"_s));
    for (const QString &attack : attacks) {
        SCOPED_TRACE(attack.toStdString());
        const WireAnswer answer = As(u"JRUIZ"_s).Execute(attack);
        EXPECT_EQ(answer.status, 200);
    }
    EXPECT_EQ(FServer.OwnerValue(u"SELECT TXT_ERRO FROM GN_DLOGE WHERE COD_EMPR = 2 AND RMT_ERRO = 900"_s),
              u"original"_s);
    EXPECT_EQ(FServer.OwnerValue(others.arg(u"GN_DLOGE"_s)), logBefore);
    EXPECT_EQ(FServer.OwnerValue(others.arg(u"BI_EMPDO"_s)), documentsBefore);
    EXPECT_EQ(
        FServer.OwnerValue(u"SELECT COUNT(*) FROM BI_EMPDO WHERE OBS_ERVA = 'pwned' AND COD_EMPR <> 1"_s),
        u"0"_s);
}

// Sends changes to a row of company 2 as JRUIZ, who has company 1 only, then sends one of them as
// ADMIN to show that the change itself is valid.
TEST_P(AppServerRights, TheApplyPathKeepsToTheSessionsCompanies)
{
    // Looked up as ADMIN, since JRUIZ could not see an employee of company 2.
    const QStringList employees =
        AdminColumn(u"SELECT COD_EMPL FROM BI_EMPDO WHERE COD_EMPR = 2 AND COD_DOCU = 0 ORDER BY COD_EMPL"_s);
    ASSERT_FALSE(employees.isEmpty());
    const double employee = employees.first().toDouble();
    // The four columns that pick out one document row. The three changes are built from copies of
    // it.
    const QJsonObject key{
        {u"COD_EMPR"_s, 2}, {u"COD_EMPL"_s, employee}, {u"COD_DOCU"_s, 0}, {u"NUM_DOCU"_s, u"0"_s}};
    // The old values say that OBS_ERVA is null, as it is in the table, so the change cannot fail
    // for a mismatch with the stored row.
    QJsonObject stolen = key;
    stolen.insert(u"OBS_ERVA"_s, QJsonValue());
    QJsonObject inserted = key;
    // Document 8 does not exist yet, so a duplicate key cannot be what stops the insert, and a row
    // that got through is easy to count.
    inserted.insert(u"COD_DOCU"_s, 8);
    for (const char *field : {"ACT_USUA", "ACT_ESTA", "EST_DOCU"})
        inserted.insert(QString::fromLatin1(field), u"A"_s);
    // Date-times travel as the plain number of TDateTime.
    inserted.insert(u"ACT_HORA"_s, TDateTime::Now().Value());
    // The modify has to stay first: delta[0] is sent again as ADMIN at the end.
    const QJsonArray delta{
        QJsonObject{
            {u"kind"_s, u"modify"_s}, {u"old"_s, stolen}, {u"new"_s, QJsonObject{{u"OBS_ERVA"_s, u"x"_s}}}},
        QJsonObject{{u"kind"_s, u"delete"_s}, {u"old"_s, key}},
        QJsonObject{{u"kind"_s, u"insert"_s}, {u"new"_s, inserted}},
    };
    const WireAnswer answer = As(u"JRUIZ"_s).Apply(u"SPrvdrBiEmpdo"_s, delta);
    ASSERT_EQ(answer.status, 200) << answer.ErrorMessage().toStdString();
    // The request as a whole succeeds with 200 even though no change was applied; the failures are
    // listed in the body.
    EXPECT_EQ(answer.body.value(u"applied"_s).toInt(), 0);
    const QJsonArray errors = answer.body.value(u"errors"_s).toArray();
    // One error per change: a refused row does not keep the following ones from being tried and
    // reported.
    ASSERT_EQ(errors.size(), 3);
    for (const QJsonValue &error : errors) {
        EXPECT_FALSE(error.toObject().value(u"message"_s).toString().isEmpty());
        // The other company's row is not shown either.
        EXPECT_TRUE(error.toObject().value(u"current"_s).isNull());
    }
    // The format 'f' with 0 decimals writes the employee as whole digits. The default would keep
    // six significant digits and write 1234567 as 1.23457e+06.
    const QString row =
        u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR = 2 AND COD_EMPL = %1 AND COD_DOCU = 0 "
        u"AND OBS_ERVA IS NULL"_s.arg(employee, 0, 'f', 0);
    // One row with a null remark rules out both the modify and the delete.
    EXPECT_EQ(AdminColumn(row), QStringList{u"1"_s});
    EXPECT_EQ(AdminColumn(u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_DOCU = 8"_s), QStringList{u"0"_s});

    // The same change of the user's own company goes through.
    const WireAnswer own = As(u"ADMIN"_s).Apply(u"SPrvdrBiEmpdo"_s, {delta[0]});
    // The same object that failed for JRUIZ is applied here, so its refusal came from the user and
    // not from the shape of the delta.
    EXPECT_EQ(own.body.value(u"applied"_s).toInt(), 1) << QJsonDocument(own.body).toJson().toStdString();
}

TEST_P(AppServerRights, AUserWithoutCompaniesLogsInToASessionWithoutData)
{
    // A client of its own and not As(), because the answer to the login is examined here and As()
    // does not return it.
    WireClient client = NewClient();
    const WireAnswer login = client.Login(u"LVARGAS"_s, u"Vargas.2024"_s, 1);
    ASSERT_EQ(login.Result().ToInt(), 0) << login.Arg(2).ToString().toStdString();
    EXPECT_FALSE(login.Arg(1)[6].ToBool());
    const WireAnswer open = client.Open(u"DtsPGnUsuar"_s);
    // The table above only asks for a status other than 200. Here the refusal must be a 403 that
    // names the user.
    EXPECT_EQ(open.status, 403);
    EXPECT_TRUE(open.ErrorMessage().contains(u"LVARGAS"_s)) << open.ErrorMessage().toStdString();
    const WireAnswer divipol =
        client.Call(u"DiviPol"_s, {Variant(VariantArray{Variant(169)}), Variant(), Variant()});
    // A method call reports its refusal as result 1, as EjecutarSQL does, where providers answer
    // with a status.
    EXPECT_EQ(divipol.Result().ToInt(), 1);
    const WireAnswer apply = client.Apply(u"SPrvdrBiEmpdo"_s, {});
    // The delta is empty, so the refusal does not depend on any row: the session is turned away
    // before there is something to apply.
    EXPECT_EQ(apply.status, 403);
    // PostgreSQL: the user's own role reaches no table either, whatever SQL it would send.
    if (!FServer.PgDatabase().isEmpty()) {
        // Roles belong to the whole PostgreSQL cluster and not to one database, so the name
        // carries the first 8 hex digits of the SHA-256 of the database's name.
        const QByteArray tag =
            QCryptographicHash::hash(FServer.PgDatabase().toUtf8(), QCryptographicHash::Sha256)
                .toHex()
                .left(8);
        // The user's name is written in hex: LVARGAS gives kfu_, the tag, and _4c564152474153.
        // This repeats the server's own naming and has to change along with it.
        const QString role =
            u"kfu_%1_%2"_s.arg(QString::fromLatin1(tag), QString::fromLatin1(QByteArray("LVARGAS").toHex()));
        QString error;
        EXPECT_FALSE(FServer.RunSql({u"SET ROLE %1; SELECT COUNT(*) FROM gn_usuar"_s.arg(role)}, error));
        // The text matters: a role that does not exist would make the statement fail as well, with
        // another message, and the test would prove nothing about rights.
        EXPECT_TRUE(error.contains(u"permission denied"_s)) << error.toStdString();
    }
    // What the session may still do: tell the time, and leave.
    EXPECT_EQ(client.Call(u"BuscarFechaServidor"_s, {}).status, 200);
    EXPECT_EQ(client.Call(u"ActualizarSalidas"_s, {Variant(u"KFerrox"_s)}).status, 200);
}

// The counterpart of the refusals: statements that MGOMEZ must be able to run, each checked for
// result 0 and, where it matters, for the number of rows.
TEST_P(AppServerRights, TheModulesOwnWritesStillWork)
{
    WireClient &client = As(u"MGOMEZ"_s);
    // Written by the updates below and counted at the end, so it must not occur in the seeded
    // rows.
    const QString guid = u"6F1C2A9E-3B47-4D85-9E21-7C0A5D3B8F14"_s;
    // The importer: the GUID of a program's own table named by the company's tree definitions,
    // and the employee's document row.
    const WireAnswer contract = client.Execute(
        u"UPDATE NM_CONTR SET ADJ_GUID = :P_ADJ_GUID, ACT_USUA = :P_ACT_USUA WHERE COD_EMPR = :P_COD_EMPR"_s,
        {Variant(guid), Variant(u"MGOMEZ"_s), Variant(1)});
    EXPECT_EQ(contract.Result().ToInt(), 0) << contract.Arg(2).ToString().toStdString();
    // Result 0 alone would also fit an update that found no row, so the count has to be above
    // zero.
    EXPECT_GT(contract.Arg(1).ToInt(), 0);
    // Company 2's tree names no contracts table: its rows stay as they were.
    const WireAnswer other =
        client.Execute(u"UPDATE NM_CONTR SET ADJ_GUID = :G WHERE COD_EMPR = 2"_s, {Variant(guid)});
    EXPECT_EQ(other.Result().ToInt(), 0) << other.Arg(2).ToString().toStdString();
    // No error, only 0 rows. The rights to company 2 are not the cause, as the next update, on
    // BI_EMPDO, does reach rows of that company.
    EXPECT_EQ(other.Arg(1).ToInt(), 0);
    const WireAnswer document = client.Execute(
        u"UPDATE BI_EMPDO SET ADJ_GUID = :G WHERE COD_EMPR = 2 AND COD_DOCU = 0"_s, {Variant(guid)});
    EXPECT_EQ(document.Result().ToInt(), 0) << document.Arg(2).ToString().toStdString();
    EXPECT_GT(document.Arg(1).ToInt(), 0);
    // The log and the numbering of the user's companies.
    const WireAnswer log =
        client.Execute(u"INSERT INTO GN_CORMT VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), :P_RMT_MAXI)"_s,
                       {Variant(2), Variant(u"xx_prueb"_s), Variant(5)});
    EXPECT_EQ(log.Result().ToInt(), 0) << log.Arg(2).ToString().toStdString();
    // The insert names no columns and passes the table name through UPPER, so the server has to
    // accept both forms. Exactly one row is added.
    EXPECT_EQ(log.Arg(1).ToInt(), 1);
    // The leading blank, the repeated blanks and the lower case are deliberate input: the
    // statement has to be recognised whatever its spacing and case.
    const WireAnswer numbering =
        client.Execute(u" update gn_conse  set    num_cons = num_cons + 1  where  cod_empr = 1"_s);
    EXPECT_EQ(numbering.Result().ToInt(), 0) << numbering.Arg(2).ToString().toStdString();
    // Equal counts mean that the contracts of company 1 carry the GUID and no others do. Had the
    // update for company 2 changed a row, the left side would be larger.
    EXPECT_EQ(AdminColumn(u"SELECT COUNT(*) FROM NM_CONTR WHERE ADJ_GUID = '%1'"_s.arg(guid)),
              AdminColumn(u"SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = 1"_s));
}

// A database of an older server, whose error log detail was keyed by RMT_ERRO alone, gets the
// current key at start with every row kept, and goes on numbering after the highest number.
TEST(AppServerUpgrade, TheErrorLogKeyGainsTheCompanyWithEveryRowKept)
{
    AppServerInstance server;
    QString error;
    bool skipped = false;
    ASSERT_TRUE(server.Start(Engine::SQLite, {}, error, skipped)) << error.toStdString();
    server.Stop();
    const QString insert = u"INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, "
                           u"COD_USUA, COD_PROG, RMT_ERRO, "
                           u"RMT_THRD, TXT_ERRO) VALUES ('ADMIN', '2024-01-01 00:00:00.000', 'A', %1, 7, "
                           u"'ADMIN', 'KFERROX', %2, 1, "
                           u"'%3')"_s;
    ASSERT_TRUE(server.RunSql(
        {u"DROP TABLE GN_DLOGE"_s,
         u"CREATE TABLE GN_DLOGE (ACT_USUA CHAR(8) NOT NULL, ACT_HORA TIMESTAMP NOT NULL, ACT_ESTA CHAR(1) "
         u"NOT "
         u"NULL, COD_EMPR SMALLINT NOT NULL, RMT_LOGP INTEGER NOT NULL, COD_USUA CHAR(8) NOT NULL, COD_PROG "
         u"CHAR(8) NOT NULL, FEC_PROC TIMESTAMP, RMT_ERRO INTEGER PRIMARY KEY AUTOINCREMENT, RMT_THRD "
         u"INTEGER "
         u"NOT NULL, TXT_ERRO TEXT)"_s,
         u"CREATE INDEX GN_DLOGE_RUN ON GN_DLOGE (COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, RMT_THRD)"_s,
         insert.arg(1).arg(3).arg(u"uno"_s), insert.arg(2).arg(8).arg(u"dos"_s),
         insert.arg(2).arg(9).arg(u"tres"_s)},
        error))
        << error.toStdString();
    ASSERT_TRUE(server.Restart({}, error)) << error.toStdString();

    const QString rows = u"SELECT GROUP_CONCAT(COD_EMPR || ':' || RMT_ERRO || ':' || TXT_ERRO, ' ') FROM "
                         u"(SELECT * FROM GN_DLOGE ORDER BY RMT_ERRO, COD_EMPR)"_s;
    EXPECT_EQ(server.OwnerValue(rows), u"1:3:uno 2:8:dos 2:9:tres"_s);
    EXPECT_EQ(server.OwnerValue(u"SELECT GROUP_CONCAT(name, ',') FROM (SELECT name FROM "
                                u"pragma_table_info('GN_DLOGE') WHERE pk > 0 ORDER BY pk)"_s),
              u"COD_EMPR,RMT_LOGP,COD_USUA,COD_PROG,RMT_ERRO,RMT_THRD"_s);

    // The module's insert leaves the number out; a row of company 1 cannot replace company 2's.
    WireClient client(server.Port());
    ASSERT_EQ(client.Login(u"JRUIZ"_s, u"Ruiz.2024"_s, 1).Result().ToInt(), 0);
    const WireAnswer added = client.Execute(
        u"INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
        u"RMT_THRD, "
        u"TXT_ERRO) VALUES ('JRUIZ', '2024-01-02 00:00:00.000', 'A', 1, 7, 'JRUIZ', 'KFERROX', 1, 'cuatro')"_s);
    EXPECT_EQ(added.Result().ToInt(), 0) << added.Arg(2).ToString().toStdString();
    const WireAnswer replaced = client.Execute(
        insert.arg(1).arg(8).arg(u"pwned"_s).replace(u"INSERT INTO"_s, u"INSERT OR REPLACE INTO"_s));
    EXPECT_EQ(replaced.Result().ToInt(), 0) << replaced.Arg(2).ToString().toStdString();
    EXPECT_EQ(server.OwnerValue(rows), u"1:3:uno 1:8:pwned 2:8:dos 2:9:tres 1:10:cuatro"_s);
}

// The database and the files SQLite keeps beside it hold the credentials: a server started from
// a shell with the usual umask still makes them its user's alone.
TEST(AppServerFiles, TheDatabaseAndItsLogFilesAreTheOwnersAlone)
{
    const mode_t saved = ::umask(022);
    AppServerInstance server;
    QString error;
    bool skipped = false;
    const bool started = server.Start(Engine::SQLite, {}, error, skipped);
    ::umask(saved);
    ASSERT_TRUE(started) << error.toStdString();
    WireClient client(server.Port());
    ASSERT_EQ(client.Login(u"JRUIZ"_s, u"Ruiz.2024"_s, 1).Result().ToInt(), 0);
    for (const QString &suffix : {u""_s, u"-wal"_s, u"-shm"_s}) {
        struct stat info {};
        const QByteArray path = QFile::encodeName(server.DbSpec() + suffix);
        ASSERT_EQ(::stat(path.constData(), &info), 0) << path.toStdString();
        EXPECT_EQ(info.st_mode & 0777, mode_t(0600)) << path.toStdString();
    }
}

// One worker, so that every statement runs on the one connection that keeps it prepared.
class AppServerKeptStatements : public AppServerRights {
protected:
    QStringList ExtraArguments() const override { return {u"--threads"_s, u"1"_s}; }
};

TEST_P(AppServerKeptStatements, AKeptStatementRunsUnderTheRightsOfEachCall)
{
    const QString update = u"UPDATE NM_CONTR SET ADJ_GUID = :P_ADJ_GUID WHERE COD_EMPR = :P_COD_EMPR"_s;
    const QString guid = u"0B7E3C55-1A2D-4F60-8E9B-2C4D6F8A0B1C"_s;
    const auto marked = [&](int company) {
        return AdminColumn(
            u"SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = %1 AND ADJ_GUID = '%2'"_s.arg(company).arg(
                guid));
    };
    // The same text, first for sessions that may write the contracts of company 1.
    for (const QString &user : {u"ADMIN"_s, u"JRUIZ"_s}) {
        const WireAnswer allowed = As(user).Execute(update, {Variant(guid), Variant(1)});
        EXPECT_EQ(allowed.Result().ToInt(), 0) << allowed.Arg(2).ToString().toStdString();
        EXPECT_GT(allowed.Arg(1).ToInt(), 0);
    }
    // JRUIZ now has company 3 alone, whose trees name no contracts table; and MGOMEZ never had
    // company 3.
    QString error;
    ASSERT_TRUE(FServer.RunSql({u"UPDATE GN_UEMPR SET COD_EMPR = 3 WHERE COD_USUA = 'JRUIZ'"_s}, error))
        << error.toStdString();
    const QStringList before =
        AdminColumn(u"SELECT COUNT(*) FROM NM_CONTR WHERE ADJ_GUID = '%1'"_s.arg(guid));
    for (const QString &user : {u"JRUIZ"_s, u"MGOMEZ"_s}) {
        SCOPED_TRACE(user.toStdString());
        const WireAnswer denied = As(user).Execute(update, {Variant(u"stolen"_s), Variant(3)});
        if (GetParam() == Engine::SQLite && user == u"JRUIZ"_s) {
            // The authorizer, asked again for the new rights, refuses the table outright.
            EXPECT_EQ(denied.Result().ToInt(), 1);
            EXPECT_TRUE(denied.Arg(2).ToString().contains(u"NM_CONTR"_s))
                << denied.Arg(2).ToString().toStdString();
        } else {
            EXPECT_EQ(denied.Arg(1).ToInt(), 0) << denied.Arg(2).ToString().toStdString();
        }
    }
    EXPECT_EQ(AdminColumn(u"SELECT COUNT(*) FROM NM_CONTR WHERE ADJ_GUID = 'stolen'"_s), QStringList{u"0"_s});
    EXPECT_EQ(AdminColumn(u"SELECT COUNT(*) FROM NM_CONTR WHERE ADJ_GUID = '%1'"_s.arg(guid)), before);
    EXPECT_EQ(marked(1), AdminColumn(u"SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = 1"_s));
}

INSTANTIATE_TEST_SUITE_P(Engines, AppServerKeptStatements,
                         ::testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName);

// Each test runs once per engine, on SQLite and on PostgreSQL, so a statement added above must
// have an expectation that holds on both.
INSTANTIATE_TEST_SUITE_P(Engines, AppServerRights, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

} // namespace
