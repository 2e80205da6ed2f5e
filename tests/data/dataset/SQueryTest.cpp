// The local query and connection on both engines the project runs: SQLite in a temporary
// file and PostgreSQL in a throw-away cluster.
#include "data/dataset/SQuery.h"
#include "core/Errors.h"
#include "data/dataset/SDatabase.h"
#include "tests/support/PgCluster.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

enum class Engine { SQLite, PG };

// The PostgreSQL cluster is shared by the tests and started on first demand, so no single test can
// stop it. GoogleTest calls this TearDown once, after the last test.
class PgClusterEnvironment : public ::testing::Environment {
public:
    void TearDown() override { test::PgCluster::StopShared(); }
};
// Registration has to happen before the tests run, so it is done while this variable is
// initialised. GoogleTest takes ownership of the object, which must not be deleted here.
[[maybe_unused]] const ::testing::Environment *const gPgEnvironment =
    ::testing::AddGlobalTestEnvironment(new PgClusterEnvironment);

// Runs each test once per engine, every time with a new database that holds one empty GN_DLOGE
// table.
class SQueryTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        db.SetName(u"DBGnLibre"_s);
        if (GetParam() == Engine::SQLite) {
            db.SetDriverName(u"SQLite"_s);
            db.SetDatabaseName(dir.filePath(u"log.db"_s));
        } else {
            QString error;
            test::PgCluster *cluster = test::PgCluster::Shared(&error);
            // Without a cluster only the PostgreSQL runs are skipped, with the reason given. The
            // skip leaves SetUp at once and the test body does not run.
            if (!cluster)
                GTEST_SKIP() << "no PostgreSQL server to test against: " << error.toStdString();
            // Static, so it keeps counting across tests: squery_1, squery_2 and so on. Each test
            // gets its own database in the shared cluster and never meets another's GN_DLOGE
            // table.
            static std::atomic<int> counter{0};
            const QString name = u"squery_%1"_s.arg(++counter);
            ASSERT_TRUE(cluster->CreateDatabase(name, &error)) << error.toStdString();
            db.SetDriverName(u"PG"_s);
            db.SetServer(u"127.0.0.1"_s);
            db.SetPort(cluster->Port());
            db.SetUserName(cluster->Superuser());
            db.SetDatabaseName(name);
        }
        db.Open();
        // ExecSQL expands the conditional blocks as well, so one text serves both engines:
        // RMT_ERRO becomes AUTOINCREMENT on SQLite and SERIAL on PostgreSQL. Either way the engine
        // assigns the key, and the tests never supply it.
        db.ExecSQL(
            u"CREATE TABLE GN_DLOGE (RMT_ERRO {IF SQLITE}INTEGER PRIMARY KEY AUTOINCREMENT{fi}"
            u"{IF PG}SERIAL PRIMARY KEY{fi}{IF MSSQL}INT IDENTITY(1,1){fi}, COD_EMPR SMALLINT NOT NULL, "
            u"COD_USUA VARCHAR(8), TXT_ERRO VARCHAR(1024), VAL_ERRO DOUBLE PRECISION)"_s);
        query.SetName(u"QryGnDloge"_s);
        query.SetConnection(&db);
    }

    // Replaces the whole text. Any change to the lines closes an open query, so tests call this
    // without closing first.
    void SetSql(const QStringList &lines)
    {
        query.SQL().Clear();
        query.SQL().AddStrings(lines);
    }

    int Count()
    {
        // A separate query reads what is really stored in the table, not the records or pending
        // changes held by the query under test.
        SQuery count;
        count.SetConnection(&db);
        count.SQL().Add(u"SELECT COUNT(*) AS CONTEO FROM GN_DLOGE"_s);
        count.Open();
        return count.FieldByName(u"CONTEO"_s).AsInteger();
    }

    // The order matters, since members are destroyed from last to first: the query goes before the
    // connection it points to, and the connection before the directory that holds its SQLite file.
    QTemporaryDir dir;
    SDatabase db;
    SQuery query;
};

TEST_P(SQueryTest, ConditionalBlocksKeepOnlyTheConnectionsEngine)
{
    // The comma sits inside each block, so it disappears with its column and the select list stays
    // valid. Tags match in any letter case, and the ora block goes on both engines.
    SetSql({u"SELECT 1 AS UNO {IF MSSQL}, 2 AS DOS{fi}{if ora}, 3 AS TRES{FI}"_s,
            u"{IF SQLITE}, 4 AS SQ{fi}{IF PG}, 5 AS PG{fi}"_s});
    query.Open();
    const QString own = GetParam() == Engine::SQLite ? u"SQ"_s : u"PG"_s;
    EXPECT_EQ(query.FieldNames().join(u',').toUpper(), u"UNO,"_s + own); // PostgreSQL answers in lower case
    EXPECT_FALSE(query.ExpandedSQL().contains(u"DOS"_s));
    EXPECT_FALSE(query.ExpandedSQL().contains(u"TRES"_s));
}

TEST_P(SQueryTest, NamedParametersAreBoundWhereverTheyAppear)
{
    SetSql({u"INSERT INTO GN_DLOGE (COD_EMPR, COD_USUA, TXT_ERRO, VAL_ERRO)"_s,
            u"VALUES (:PSM_COD_EMPR, :PST_COD_USUA, :PST_TXT_ERRO, :P_VAL)"_s});
    // The same statement runs three times with new values, storing 1 with 1.5, 2 with 3.0 and 3
    // with 4.5.
    for (int i = 1; i <= 3; ++i) {
        query.ParamByName(u"PSM_COD_EMPR"_s).SetAsInteger(i);
        query.ParamByName(u"PST_COD_USUA"_s).SetAsString(u"ADMIN"_s);
        // The value contains a quote and something that looks like a parameter. It must come back
        // unchanged, which shows that values are bound and not pasted into the SQL.
        query.ParamByName(u"PST_TXT_ERRO"_s).SetAsString(u"it's ':PST_COD_USUA' línea %1"_s.arg(i));
        query.ParamByName(u"P_VAL"_s).SetAsFloat(i * 1.5);
        query.ExecSQL();
        EXPECT_EQ(query.RowsAffected(), 1);
    }
    SetSql(
        {u"SELECT COD_EMPR, TXT_ERRO, VAL_ERRO FROM GN_DLOGE"_s,
         u"WHERE UPPER(COD_USUA) = UPPER(:PST_COD_USUA) AND (COD_EMPR = :PSM_COD_EMPR OR COD_EMPR > :PSM_COD_EMPR)"_s,
         u"ORDER BY COD_EMPR"_s});
    // The text has three placeholders but two names. Setting PSM_COD_EMPR once fills both of its
    // places, so the condition becomes 2 or more and returns rows 2 and 3.
    EXPECT_EQ(query.Params().Count(), 2);
    query.ParamByName(u"PST_COD_USUA"_s).SetAsString(u"admin"_s);
    query.ParamByName(u"PSM_COD_EMPR"_s).SetAsInteger(2);
    query.Open();
    ASSERT_EQ(query.RecordCount(), 2);
    EXPECT_EQ(query.FieldByName(u"COD_EMPR"_s).AsInteger(), 2);
    EXPECT_EQ(query.FieldByName(u"TXT_ERRO"_s).AsString(), u"it's ':PST_COD_USUA' línea 2"_s);
    EXPECT_DOUBLE_EQ(query.FieldByName(u"VAL_ERRO"_s).AsFloat(), 3.0);
    // This filter works on the two rows already fetched, without running the SQL again.
    query.SetFilter(u"COD_EMPR = 3"_s);
    query.SetFiltered(true);
    EXPECT_EQ(query.RecordCount(), 1);

    query.SQL().Strings(0); // reading leaves the query open
    EXPECT_TRUE(query.Active());
    // Even an empty line, which does not alter what the SQL means, counts as a change.
    query.SQL().Add(u""_s);
    EXPECT_FALSE(query.Active()); // changing the text closes it
}

TEST_P(SQueryTest, EditsAreWrittenAtOnceOrWhenCachedOnApply)
{
    // The condition is never true, so the query opens with its columns and no rows, ready for
    // appending.
    SetSql({u"SELECT RMT_ERRO, COD_EMPR, COD_USUA, TXT_ERRO FROM GN_DLOGE WHERE 1 = 0"_s});
    query.SetCachedUpdates(true);
    query.KeyFields = u"RMT_ERRO"_s;
    query.Open();
    for (int i = 1; i <= 3; ++i)
        query.AppendRecord({Variant::Null(), Variant(i), Variant(u"ADMIN"), Variant(u"error %1"_s.arg(i))});
    // The three records exist only in the query until ApplyUpdates writes them, returns how many
    // it wrote and clears the pending list.
    EXPECT_EQ(query.ChangeCount(), 3);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(query.ApplyUpdates(), 3);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(query.ChangeCount(), 0);

    query.AppendRecord({Variant::Null(), Variant::Null(), Variant(u"ADMIN"), Variant(u"sin empresa")});
    EXPECT_THROW(query.ApplyUpdates(), EDatabaseError); // COD_EMPR is NOT NULL: nothing is written
    EXPECT_EQ(Count(), 3);
    // The refused change stays pending, so it can be corrected and applied again, or dropped as
    // the next line does.
    EXPECT_EQ(query.ChangeCount(), 1);
    query.CancelUpdates();

    SetSql({u"SELECT RMT_ERRO, COD_EMPR, TXT_ERRO FROM GN_DLOGE ORDER BY COD_EMPR"_s});
    query.SetCachedUpdates(false);
    query.Open();
    query.Edit();
    query.FieldByName(u"TXT_ERRO"_s).SetAsString(u"corregido"_s);
    query.Post();
    // Post has already written the first row. Next moves to COD_EMPR 2 and Delete removes it at
    // once, so rows 1 and 3 remain.
    query.Next();
    query.Delete();
    SQuery check;
    check.SetConnection(&db);
    check.SQL().Add(u"SELECT TXT_ERRO FROM GN_DLOGE WHERE COD_EMPR = 1"_s);
    check.Open();
    EXPECT_EQ(check.FieldByName(u"TXT_ERRO"_s).AsString(), u"corregido"_s);
    EXPECT_EQ(Count(), 2);
}

TEST_P(SQueryTest, DatabaseErrorsCarryTheEnginesText)
{
    SetSql({u"SELECT * FROM NO_EXISTE"_s});
    EXPECT_THROW(query.Open(), EDatabaseError);
    EXPECT_FALSE(query.Active());
    SetSql({u"DELETE FROM GN_DLOGE"_s});
    EXPECT_THROW(query.Open(), EDatabaseError); // no rows to open: ExecSQL runs it
    // The block is never closed with {fi}, and this is refused on both engines, not just on the
    // one it names.
    SetSql({u"SELECT 1 {IF PG} x"_s});
    EXPECT_THROW(query.Open(), EDatabaseError);

    SDatabase none;
    none.SetDriverName(u"MSSQL"_s);
    try {
        none.Open();
        ADD_FAILURE() << "an engine without a driver opened";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(u"MSSQL"_s)) << e.Message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SQueryTest, ::testing::Values(Engine::SQLite, Engine::PG),
                         [](const auto &info) {
                             // The returned text becomes part of the test name, where GoogleTest
                             // accepts no spaces or punctuation.
                             return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
                         });

} // namespace
