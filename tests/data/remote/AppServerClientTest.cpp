// The client against the real application server: login, providers, applying changes with
// a conflict, and EjecutarSQL, on a temporary SQLite database with the demo data.
#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"
#include "soap/CurlOutcome.h"
#include "tests/support/FaultProxy.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

const QString kServer = u"KFerrox.KFerroxDmr"_s;

class AppServerClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QFileInfo::exists(test::BinPath(u"kferrox-appserver"_s)))
            return;
        gDir = new QTemporaryDir;
        const QString db = gDir->filePath(u"kferrox.db"_s);
        QProcess init;
        test::StopWithTest(init);
        init.start(test::BinPath(u"kferrox-appserver"_s),
                   {u"--db"_s, db, u"--init-db"_s, u"--seed"_s, u"demo"_s});
        ASSERT_TRUE(init.waitForFinished(120000)) << "seeding the demo database did not end";
        ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
        gServer = new test::ServerProcess;
        ASSERT_TRUE(gServer->StartOnFreePort(u"kferrox-appserver"_s, {u"--db"_s, db}))
            << gServer->Output().toStdString();
        gPort = gServer->Port();
    }
    static void TearDownTestSuite()
    {
        delete gServer;
        gServer = nullptr;
        delete gDir;
        gDir = nullptr;
    }
    void SetUp() override
    {
        if (!gServer)
            GTEST_SKIP() << "kferrox-appserver is not built in " << test::BinDir().toStdString();
        Connect(gPort);
    }
    void Connect(quint16 port)
    {
        auto registry = std::make_shared<TServerRegistry>();
        registry->Register({kServer, QUuid(), port, QString()});
        conn.SetName(u"DCOMCnction"_s);
        conn.SetRegistry(registry);
        conn.SetServerName(kServer);
    }

    // Logs in through the late-bound ProgramLogin and returns its result: 1 means refused, another
    // value accepted. The server's answer and error text are kept in lastResponse and lastError
    // for the test to look at. After success the session is held by conn, so datasets attached to
    // it need nothing more.
    int Login(const QString &user, const QString &password, int company)
    {
        // The server reads these by position: the user is at 1, the password at 2 and the company
        // at 4.
        Variant request =
            Variant::Array({Variant(u""), Variant(user), Variant(password), Variant(u"D"), Variant(company),
                            Variant(u"KFerrox"), Variant(u"127.0.0.1"), Variant(u"DCOM")});
        // Arguments are passed by address because the call writes the server's values back into
        // them; these two go out empty and return filled.
        Variant response = Variant::ArrayOfSize(0);
        Variant errorText{QString()};
        const int result =
            conn.GetAppServer().Call(u"ProgramLogin"_s, {&request, &response, &errorText}).ToInt();
        lastResponse = response;
        lastError = errorText.ToString();
        return result;
    }

    // Attaches a dataset to the connection without opening it, so that the test can still set a
    // command text, a filter or parameters.
    void Prepare(SClientDataSet &ds, const QString &name, const QString &provider)
    {
        ds.SetName(name);
        ds.SetRemoteServer(&conn);
        ds.SetProviderName(provider);
    }

    static inline QTemporaryDir *gDir = nullptr;
    static inline test::ServerProcess *gServer = nullptr;
    static inline quint16 gPort = 0;
    SDCOMConnection conn;
    test::ScriptedUi ui;
    Variant lastResponse;
    QString lastError;
};

TEST_F(AppServerClientTest, LoginOpensTheSessionEveryLaterCallCarries)
{
    SClientDataSet before;
    Prepare(before, u"CdsTemporal"_s, u"DtsPTemporal"_s);
    before.SetCommandText(u"SELECT COD_PAIS FROM GN_PAISE"_s);
    // The same dataset is opened again at the end of the test, so the two results differ by the
    // login alone.
    EXPECT_THROW(before.Open(), Exception); // no session yet

    // A wrong password is a normal result with an error text, not an exception, and it must not
    // leave a session behind.
    EXPECT_EQ(Login(u"ADMIN"_s, u"wrong"_s, 1), 1);
    EXPECT_FALSE(lastError.isEmpty());
    EXPECT_FALSE(conn.HasSession());

    EXPECT_NE(Login(u"ADMIN"_s, u"Admin.2024"_s, 1), 1) << lastError.toStdString();
    ASSERT_TRUE(conn.HasSession());
    // Must hold before element 6 is read; an ASSERT ends the test here if the answer is too short.
    ASSERT_GT(lastResponse.ArrayCount(), 13);
    EXPECT_TRUE(lastResponse[6].ToBool()); // the user has companies
    Variant company = Variant::Array({Variant(1)});
    conn.GetAppServer().Call(u"AsignaEmpresa"_s, {&company});
    const Variant now = conn.GetAppServer().Call(u"BuscarFechaServidor"_s);
    // Date values count days, so 1.0 / 24 allows a difference of one hour in either direction.
    EXPECT_LT(std::abs(now.ToDateTime() - TDateTime::Now()), 1.0 / 24);

    // Nothing on the dataset has changed since its first attempt: the session reaches the request
    // through the connection.
    before.Open();
    EXPECT_GT(before.RecordCount(), 0);
}

TEST_F(AppServerClientTest, ProvidersOpenFilterAndLocate)
{
    ASSERT_NE(Login(u"ADMIN"_s, u"Admin.2024"_s, 1), 1) << lastError.toStdString();
    SClientDataSet countries;
    Prepare(countries, u"QryPais"_s, u"DtsPTemporal"_s);
    countries.SetCommandText(u"select * from gn_paise"_s);
    // Set before opening, so the filter already applies to the rows counted and walked below.
    // Names in the statement and the filter are in lower case on purpose: neither has to match the
    // case of the schema.
    countries.SetFilter(u"cod_pais > 0"_s);
    countries.SetFiltered(true);
    countries.Open();
    // An empty result would let the loop below pass without checking a single row.
    ASSERT_GT(countries.RecordCount(), 0);
    for (countries.First(); !countries.Eof(); countries.Next())
        EXPECT_GT(countries.FieldByName(u"cod_pais"_s).AsInteger(), 0);

    SClientDataSet company;
    Prepare(company, u"CdsGnEmpre"_s, u"DtsGnEmpre"_s);
    // This provider brings its own statement. No command text is set that could supply the
    // parameter, so it is created by name here.
    company.Params().CreateParam(u"PSM_COD_EMPR"_s).SetAsInteger(2);
    company.Open();
    ASSERT_EQ(company.RecordCount(), 1);
    // Trimmed, so that spaces padding the stored name do not matter.
    EXPECT_EQ(company.FieldByName(u"NOM_EMPR"_s).AsString().trimmed(),
              u"COMERCIALIZADORA DEL CARIBE LTDA."_s);

    SClientDataSet extensions;
    Prepare(extensions, u"SClntDtSGnDpext"_s, u"SPrvdrGnDpext"_s);
    extensions.Params().CreateParam(u"P_COD_EMPR"_s).SetAsInteger(1);
    extensions.Open();
    EXPECT_TRUE(extensions.Locate(u"NOM_EXTE"_s, Variant(u".pdf")));
    // A value that is not found gives false, not an exception.
    EXPECT_FALSE(extensions.Locate(u"NOM_EXTE"_s, Variant(u".exe")));
}

TEST_F(AppServerClientTest, ChangesAreAppliedAndConflictsReconciled)
{
    ASSERT_NE(Login(u"ADMIN"_s, u"Admin.2024"_s, 1), 1) << lastError.toStdString();
    Variant company = Variant::Array({Variant(1)});
    conn.GetAppServer().Call(u"AsignaEmpresa"_s, {&company});

    // Both datasets read the same row before either writes. Whichever posts second still holds the
    // old values, and that is what makes the conflict.
    SClientDataSet mine(nullptr, &ui), theirs(nullptr, &ui);
    Prepare(mine, u"SClntDtSBiEmpdo"_s, u"SPrvdrBiEmpdo"_s);
    Prepare(theirs, u"SClntDtSBiEmpdoOtro"_s, u"SPrvdrBiEmpdo"_s);
    mine.Open();
    theirs.Open();
    ASSERT_GT(mine.RecordCount(), 0);
    // The key has two columns. Its values must stand in the order of the names given to Locate,
    // "COD_EMPL;COD_DOCU".
    const Variant key = Variant::Array(
        {mine.FieldByName(u"COD_EMPL"_s).AsVariant(), mine.FieldByName(u"COD_DOCU"_s).AsVariant()});
    ASSERT_TRUE(theirs.Locate(u"COD_EMPL;COD_DOCU"_s, key));

    theirs.Edit();
    theirs.FieldByName(u"OBS_ERVA"_s).SetAsString(u"Revisado por otro usuario"_s);
    theirs.Post(); // applied at once
    EXPECT_EQ(theirs.ChangeCount(), 0);

    // The answer is queued before the Post that asks for it, because the question is put during
    // that call.
    ui.AnswerReconcile(TReconcileAction::raRefresh);
    mine.Edit();
    mine.FieldByName(u"OBS_ERVA"_s).SetAsString(u"Mi observación"_s);
    // The update carries the values mine read at first. The server's row has changed since then,
    // so it reports a conflict instead of overwriting the other user's text.
    mine.Post();
    EXPECT_EQ(ui.LastReconcile().UpdateKind, TUpdateKind::ukModify);
    EXPECT_EQ(mine.State(), TDataSetState::dsEdit); // the default handler leaves it for correcting
    // Drops the typed text and shows the row as raRefresh left it, with the other user's value.
    mine.Cancel();
    EXPECT_EQ(mine.FieldByName(u"OBS_ERVA"_s).AsString(), u"Revisado por otro usuario"_s);

    // This edit starts from the refreshed row, so its old values match the server's and the same
    // text is now accepted.
    mine.Edit();
    mine.FieldByName(u"OBS_ERVA"_s).SetAsString(u"Mi observación"_s);
    mine.Post(); // now against the server's values
    EXPECT_EQ(mine.ChangeCount(), 0);
    // Opened again to read what the database holds, not the rows theirs had in memory.
    theirs.Close();
    theirs.Open();
    ASSERT_TRUE(theirs.Locate(u"COD_EMPL;COD_DOCU"_s, key));
    EXPECT_EQ(theirs.FieldByName(u"OBS_ERVA"_s).AsString(), u"Mi observación"_s);
    EXPECT_TRUE(ui.AllAnswered());
}

TEST_F(AppServerClientTest, ExecuteRunsStatementsThroughEjecutarSQL)
{
    ASSERT_NE(Login(u"ADMIN"_s, u"Admin.2024"_s, 1), 1) << lastError.toStdString();
    SClientDataSet temporal;
    Prepare(temporal, u"CdsTemporal"_s, u"DtsPTemporal"_s);
    // Counts the rows of company 1 whose counter is still 41. It sets the statement and parameter
    // each time, because the dataset is also used for the UPDATE in between.
    auto read = [&] {
        temporal.SetCommandText(
            u"SELECT NUM_CONS FROM GN_CONSE WHERE COD_EMPR = :COD_EMPR AND NUM_CONS = 41"_s);
        temporal.Params().ParamByName(u"COD_EMPR"_s).SetAsInteger(1);
        temporal.Open();
        return temporal.RecordCount();
    };
    // The UPDATE below relies on the demo data having this one row; without it, the later count of
    // 0 would prove nothing.
    ASSERT_EQ(read(), 1);
    temporal.SetCommandText(u"UPDATE GN_CONSE SET NUM_CONS = NUM_CONS + 1 WHERE COD_EMPR = :COD_EMPR AND "
                            u"NUM_CONS = :NUM_CONS"_s);
    temporal.Params().ParamByName(u"COD_EMPR"_s).SetAsInteger(1);
    temporal.Params().ParamByName(u"NUM_CONS"_s).SetAsInteger(41);
    temporal.Execute();
    // The counter went from 41 to 42, so the search for 41 finds no row.
    EXPECT_EQ(read(), 0);

    // An error raised by the database on the server side reaches the caller as the same class a
    // local query would raise.
    temporal.SetCommandText(u"UPDATE NO_EXISTE SET X = 1"_s);
    EXPECT_THROW(temporal.Execute(), EDatabaseError);
}

TEST_F(AppServerClientTest, AWriteWhoseAnswerIsLostIsNeverSentAgain)
{
    // Between the client and the server, a proxy that loses the answer of one request after the
    // server applied it: the kept connection is closed under the client.
    test::FaultProxy proxy(gPort);
    ASSERT_TRUE(proxy.Start());
    Connect(proxy.Port());
    ASSERT_NE(Login(u"ADMIN"_s, u"Admin.2024"_s, 1), 1) << lastError.toStdString();
    SClientDataSet temporal;
    Prepare(temporal, u"CdsTemporal"_s, u"DtsPTemporal"_s);
    temporal.SetCommandText(u"SELECT MIN(COD_EMPL) AS COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1"_s);
    temporal.Open();
    const double empleado = temporal.FieldByName(u"COD_EMPL"_s).AsFloat();
    auto count = [&] {
        temporal.SetCommandText(
            u"SELECT COD_EMPL FROM BI_EMPDO WHERE COD_EMPR = 1 AND NUM_DOCU = 'PERDIDA-1'"_s);
        temporal.Open();
        return temporal.RecordCount();
    };
    ASSERT_EQ(count(), 0);

    proxy.AddRule({"EjecutarSQL", test::FaultProxy::Fault::DropAnswer, 1});
    temporal.SetCommandText(
        u"INSERT INTO BI_EMPDO (COD_EMPR, COD_EMPL, COD_DOCU, NUM_DOCU, ACT_USUA, ACT_HORA, "
        u"ACT_ESTA, EST_DOCU) VALUES (1, :COD_EMPL, 2, 'PERDIDA-1', 'ADMIN', :ACT_HORA, 'A', 'A')"_s);
    temporal.Params().ParamByName(u"COD_EMPL"_s).SetAsFloat(empleado);
    temporal.Params().ParamByName(u"ACT_HORA"_s).SetAsDateTime(TDateTime::Now());
    try {
        temporal.Execute();
        ADD_FAILURE() << "a write whose answer was lost was reported as done";
    } catch (const ECallOutcomeUnknown &e) {
        EXPECT_TRUE(e.Message().contains(u"no se sabe si se aplicó"_s)) << e.Message().toStdString();
    } catch (const Exception &e) {
        ADD_FAILURE() << "sent again: " << e.Message().toStdString();
    }
    EXPECT_EQ(proxy.Faults(), 1);

    EXPECT_EQ(count(), 1); // the insert was applied once
    // A provider's query reads only: one whose answer is lost on the kept connection is asked again.
    proxy.ClearRules();
    proxy.AddRule({"PERDIDA-1", test::FaultProxy::Fault::DropAnswer, 1});
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(proxy.Faults(), 2);
}

} // namespace
