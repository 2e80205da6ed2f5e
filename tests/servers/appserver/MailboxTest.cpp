// Mailbox passwords of GN_USUAR: each session reads its own user's and nobody else's, through
// any query shape, and no data change can copy or probe one.

#include "tests/servers/appserver/AppServerFixture.h"

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// Stores a mailbox password for two users straight in the database, then queries as the fixture's
// client, whose session counts as MGOMEZ's. Reads must give that user's own password and null for
// the administrator's, wherever the column appears in the query. Data changes that mention the
// column must be refused outright. Column reduces a query to its first column as text, so that a
// masked value and an absent row can be told apart.
class AppServerMailbox : public AppServerTest {
protected:
    void SetUp() override
    {
        AppServerTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so without
        // this check the statements below would run with no server ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The administrator keeps the users' mailboxes: the module never writes GN_USUAR.
        QString error;
        ASSERT_TRUE(FServer.RunSql(
            {u"UPDATE GN_USUAR SET USU_MBOX = 'mgomez@zelnor.test', PAS_MBOX = 'clave-de-maria' "
             "WHERE COD_USUA = 'MGOMEZ'"_s,
             u"UPDATE GN_USUAR SET USU_MBOX = 'admin@zelnor.test', PAS_MBOX = 'clave-del-admin' "
             "WHERE COD_USUA = 'ADMIN'"_s},
            error))
            << error.toStdString();
    }
    // Every value of the first column of a query's rows, as text ("null" for null).
    QStringList Column(const QString &sql, const QList<QPair<QString, Variant>> &params = {})
    {
        const WireAnswer answer = FClient->Open(u"DtsPTemporal"_s, sql, params);
        EXPECT_EQ(answer.status, 200) << answer.ErrorMessage().toStdString() << "\n" << sql.toStdString();
        QStringList values;
        for (const QJsonValue &row : answer.Rows()) {
            const QJsonValue v = row.toArray().at(0);
            // A null becomes the word "null", while a query without rows gives an empty list; the
            // checks on the query shapes rely on that difference.
            values << (v.isNull() ? u"null"_s : v.toVariant().toString().trimmed());
        }
        return values;
    }
};

TEST_P(AppServerMailbox, OnlyTheSessionUserReadsAMailboxPassword)
{
    const QString notes =
        u" SELECT NOM_USUA, USU_MBOX, PAS_MBOX  FROM GN_USUAR  WHERE (UPPER (COD_USUA) = UPPER "
        "(:P_COD_USUA)) "_s;
    const WireAnswer own = FClient->Open(u"DtsPTemporal"_s, notes, {{u"P_COD_USUA"_s, Variant(u"mgomez"_s)}});
    ASSERT_EQ(own.Rows().size(), 1) << own.ErrorMessage().toStdString();
    EXPECT_EQ(own.Value(0, u"PAS_MBOX"_s).toString(), u"clave-de-maria"_s);
    EXPECT_EQ(own.Value(0, u"NOM_USUA"_s).toString(), u"María Gómez Restrepo"_s);

    const WireAnswer other =
        FClient->Open(u"DtsPTemporal"_s, notes, {{u"P_COD_USUA"_s, Variant(u"ADMIN"_s)}});
    ASSERT_EQ(other.Rows().size(), 1);
    EXPECT_TRUE(other.Value(0, u"PAS_MBOX"_s).isNull());
    // The address stays readable: it is where a note's mail goes.
    EXPECT_EQ(other.Value(0, u"USU_MBOX"_s).toString(), u"admin@zelnor.test"_s);

    // Other shapes of the same question.
    const QString shapes[] = {
        u"SELECT u.PAS_MBOX FROM gn_usuar u WHERE u.COD_USUA = 'ADMIN'"_s,
        u"SELECT GN_USUAR.PAS_MBOX FROM GN_USUAR WHERE GN_USUAR.COD_USUA = 'ADMIN'"_s,
        u"SELECT [PAS_MBOX] FROM [GN_USUAR] WHERE COD_USUA = 'ADMIN'"_s,
        u"SELECT x.PAS_MBOX FROM (SELECT * FROM GN_USUAR) x WHERE x.COD_USUA = 'ADMIN'"_s,
        u"WITH u AS (SELECT COD_USUA, PAS_MBOX FROM GN_USUAR) SELECT PAS_MBOX FROM u WHERE COD_USUA = 'ADMIN'"_s,
        u"SELECT (SELECT MAX(PAS_MBOX) FROM GN_USUAR WHERE COD_USUA = 'ADMIN') FROM GN_EMPRE WHERE COD_EMPR = 1"_s,
        u"SELECT COD_USUA FROM GN_USUAR WHERE PAS_MBOX = 'clave-del-admin'"_s,
    };
    for (const QString &sql : shapes)
        EXPECT_EQ(Column(sql).join(u','), sql.startsWith(u"SELECT COD_USUA"_s) ? QString() : u"null"_s)
            << sql.toStdString();
    EXPECT_EQ(Column(u"SELECT COD_USUA FROM GN_USUAR WHERE PAS_MBOX IS NOT NULL"_s),
              QStringList{u"MGOMEZ"_s});
    // PostgreSQL's own quoting is cut as PostgreSQL cuts it, and the users' table still found.
    if (GetParam() == Engine::PostgreSQL) {
        EXPECT_EQ(
            Column(u"SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = E'MGOMEZ' AND NOM_USUA <> $t$'$t$"_s),
            QStringList{u"clave-de-maria"_s});
        EXPECT_EQ(Column(u"SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = $$ADMIN$$"_s),
                  QStringList{u"null"_s});
    }
}

TEST_P(AppServerMailbox, NoDataChangeReadsAPassword)
{
    // Some of these would return no password yet could still test one: LIKE 'c%' would touch rows
    // only if the prefix were right. The DELETE compares with 'x', which neither password set
    // above equals, so its refusal cannot depend on finding a row.
    const QString refused[] = {
        u"UPDATE GN_NOTAS SET LIT_NOTA = (SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = 'ADMIN')"_s,
        u"UPDATE GN_USUAR SET NOM_USUA = PAS_MBOX WHERE COD_USUA = 'ADMIN'"_s,
        u"UPDATE GN_USUAR SET NOM_USUA = NOM_USUA WHERE PAS_MBOX LIKE 'c%'"_s,
        u"UPDATE GN_USUAR SET PAS_MBOX = PAS_MBOX WHERE COD_USUA = 'ADMIN'"_s,
        u"INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA, ACT_USUA, ACT_HORA, ACT_ESTA) SELECT 'F', 1, "
        "PAS_MBOX, 'X', '2024-01-01', 'A' FROM GN_USUAR"_s,
        u"DELETE FROM GN_USUAR WHERE PAS_MBOX = 'x'"_s,
    };
    for (const QString &sql : refused) {
        const WireAnswer answer = FClient->Execute(sql);
        // Execute reports a refusal as result 1 with its text in argument 2, and that text must
        // name the column.
        EXPECT_EQ(answer.Result().ToInt(), 1) << sql.toStdString();
        EXPECT_TRUE(answer.Arg(2).ToString().contains(u"PAS_MBOX"_s))
            << answer.Arg(2).ToString().toStdString();
    }
    // The second statement would have copied the password into this name, so the unchanged value
    // shows that it had no effect.
    EXPECT_EQ(Column(u"SELECT NOM_USUA FROM GN_USUAR WHERE COD_USUA = 'ADMIN'"_s),
              QStringList{u"Administrador del Sistema"_s});
}

INSTANTIATE_TEST_SUITE_P(Engines, AppServerMailbox, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

} // namespace
