// The application server when what it stands on fails or fills: PostgreSQL restarted under its
// kept connections, and more sessions than it keeps.

#include "tests/servers/appserver/AppServerFixture.h"
#include "tests/support/PgCluster.h"

#include <QDir>
#include <QProcess>
#include <QThread>

#include <thread>
#include <unistd.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

const QString kBase =
    u"SELECT COD_EMPL FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_DOCU = 0 ORDER BY COD_EMPL"_s;

class AppServerSessions : public AppServerTest {
protected:
    QStringList ExtraArguments() const override { return {u"--max-sessions"_s, u"3"_s}; }
};

TEST_P(AppServerSessions, ALoginBeyondTheCapEndsTheSessionIdleTheLongest)
{
    // The fixture's session is the first; two more fill the store.
    WireClient second = NewClient();
    WireClient third = NewClient();
    ASSERT_EQ(second.Login(u"MGOMEZ"_s, u"Gomez.2024"_s).Result().ToInt(), 0);
    ASSERT_EQ(third.Login(u"MGOMEZ"_s, u"Gomez.2024"_s).Result().ToInt(), 0);
    // The first is used again: the second is now the one idle the longest.
    ASSERT_EQ(FClient->Open(u"DtsPTemporal"_s, kBase).status, 200);

    WireClient fourth = NewClient();
    ASSERT_EQ(fourth.Login(u"MGOMEZ"_s, u"Gomez.2024"_s).Result().ToInt(), 0);
    EXPECT_EQ(second.Open(u"DtsPTemporal"_s, kBase).ErrorKind(), u"session"_s);
    for (WireClient *alive : {FClient.get(), &third, &fourth})
        EXPECT_EQ(alive->Open(u"DtsPTemporal"_s, kBase).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Engines, AppServerSessions, ::testing::Values(Engine::SQLite), EngineName);

class AppServerDatabaseRestart : public AppServerTest {};

TEST_P(AppServerDatabaseRestart, KeptConnectionsCutByARestartAreReplacedBeforeTheyFail)
{
    // Several connections of the server's threads are kept: one client each, new connections.
    auto busy = [&] {
        QList<WireAnswer> answers;
        for (int i = 0; i < 8; ++i) {
            WireClient client = NewClient();
            answers.append(client.Login(u"MGOMEZ"_s, u"Gomez.2024"_s));
            answers.append(client.Open(u"DtsPTemporal"_s, kBase));
            answers.append(client.Execute(
                u"UPDATE BI_EMPDO SET OBS_ERVA = 'tras reinicio' WHERE COD_EMPR = 1 AND COD_DOCU = 0"_s));
        }
        answers.append(FClient->Open(u"DtsPTemporal"_s, kBase));
        return answers;
    };
    for (const WireAnswer &answer : busy())
        ASSERT_EQ(answer.status, 200) << answer.ErrorMessage().toStdString();

    QString error;
    PgCluster *cluster = PgCluster::Shared(&error);
    ASSERT_TRUE(cluster) << error.toStdString();
    ASSERT_TRUE(cluster->RestartImmediately(&error)) << error.toStdString();

    // Logins, queries and writes right after the restart: none meets a connection it cut.
    for (const WireAnswer &answer : busy()) {
        EXPECT_EQ(answer.status, 200) << answer.ErrorMessage().toStdString();
        if (answer.body.contains(u"result"_s))
            EXPECT_EQ(answer.Result().ToInt(), 0) << answer.Arg(2).ToString().toStdString();
    }
}

// psql as the cluster's superuser on the test's database, left running.
void StartPsql(QProcess &psql, const PgCluster &cluster, const QString &database, const QString &sql)
{
    StopWithTest(psql);
    psql.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = QDir(PgCluster::ServerBinDir()).filePath(u"psql"_s);
    const QStringList arguments{u"-h"_s, u"127.0.0.1"_s,       u"-p"_s, QString::number(cluster.Port()),
                                u"-U"_s, cluster.Superuser(),  u"-d"_s, database,
                                u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-c"_s, sql};
    if (geteuid() == 0)
        psql.start(u"runuser"_s, QStringList{u"-u"_s, u"postgres"_s, u"--"_s, program} + arguments);
    else
        psql.start(program, arguments);
    psql.waitForStarted();
}

TEST_P(AppServerDatabaseRestart, ACallWhoseConnectionIsCutBeforeItCommitsIsMadeAgain)
{
    QString error;
    PgCluster *cluster = PgCluster::Shared(&error);
    ASSERT_TRUE(cluster) << error.toStdString();
    struct Case {
        const char *name;
        std::function<WireAnswer(WireClient &)> call;
    };
    const Case cases[] = {
        {"query", [](WireClient &c) { return c.Open(u"DtsPTemporal"_s, kBase); }},
        {"write",
         [](WireClient &c) {
             return c.Execute(
                 u"UPDATE BI_EMPDO SET OBS_ERVA = 'cortada' WHERE COD_EMPR = 1 AND COD_DOCU = 0"_s);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The table is locked a while; the server's statement waits for it, and its connection is
        // cut meanwhile, as a database that restarts cuts it.
        QProcess locker;
        StartPsql(locker, *cluster, FServer.PgDatabase(),
                  u"BEGIN; LOCK TABLE bi_empdo IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(3); COMMIT;"_s);
        QThread::msleep(500);
        WireAnswer answer;
        WireClient client = *FClient;
        std::thread call([&] { answer = c.call(client); });
        QThread::msleep(500);
        QProcess cutter;
        StartPsql(cutter, *cluster, FServer.PgDatabase(),
                  u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
                  u"'kferrox-appserver' AND wait_event_type = 'Lock'"_s);
        ASSERT_TRUE(cutter.waitForFinished(20000));
        const QString cut = QString::fromLocal8Bit(cutter.readAll());
        call.join();
        ASSERT_TRUE(locker.waitForFinished(20000));
        EXPECT_TRUE(cut.contains(u" t\n"_s)) << "no statement was cut: " << cut.toStdString();
        EXPECT_EQ(answer.status, 200) << answer.ErrorMessage().toStdString();
        if (answer.body.contains(u"result"_s))
            EXPECT_EQ(answer.Result().ToInt(), 0) << answer.Arg(2).ToString().toStdString();
    }
}

TEST_P(AppServerDatabaseRestart, AWriteWhoseConnectionIsCutWhileItCommitsIsAnsweredAsUnknown)
{
    // A check that runs at COMMIT and takes a while: the connection is cut while it commits.
    QString error;
    ASSERT_TRUE(FServer.RunSql(
        {u"CREATE FUNCTION kf_test_lenta() RETURNS trigger LANGUAGE plpgsql AS "
         u"$$ BEGIN PERFORM pg_sleep(3); RETURN NULL; END $$"_s,
         u"CREATE CONSTRAINT TRIGGER kf_test_al_confirmar AFTER UPDATE ON bi_empdo DEFERRABLE INITIALLY "
         u"DEFERRED FOR EACH ROW EXECUTE FUNCTION kf_test_lenta()"_s},
        error))
        << error.toStdString();
    PgCluster *cluster = PgCluster::Shared(&error);
    ASSERT_TRUE(cluster) << error.toStdString();
    WireAnswer answer;
    WireClient client = *FClient;
    std::thread call([&] {
        answer =
            client.Execute(u"UPDATE BI_EMPDO SET OBS_ERVA = 'al confirmar' WHERE COD_EMPR = 1 AND COD_DOCU = "
                           u"0 AND COD_EMPL = "
                           u"(SELECT MIN(COD_EMPL) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_DOCU = 0)"_s);
    });
    QThread::msleep(1000);
    QProcess cutter;
    StartPsql(cutter, *cluster, FServer.PgDatabase(),
              u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
              u"'kferrox-appserver' AND query = 'COMMIT'"_s);
    ASSERT_TRUE(cutter.waitForFinished(20000));
    const QString cut = QString::fromLocal8Bit(cutter.readAll());
    call.join();
    ASSERT_TRUE(cut.contains(u" t\n"_s)) << "no commit was cut: " << cut.toStdString();
    EXPECT_EQ(answer.status, 503) << answer.ErrorMessage().toStdString();
    EXPECT_EQ(answer.ErrorKind(), u"transport"_s);
    EXPECT_TRUE(answer.ErrorMessage().contains(u"no se sabe si se aplicó"_s))
        << answer.ErrorMessage().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, AppServerDatabaseRestart, ::testing::Values(Engine::PostgreSQL),
                         EngineName);

} // namespace
