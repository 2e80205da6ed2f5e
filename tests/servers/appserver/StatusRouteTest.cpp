// GET /status, what a load balancer asks: no session, nothing secret, and 503 once the server
// no longer reaches its database.

#include "tests/servers/appserver/AppServerFixture.h"
#include "tests/support/PgCluster.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QThread>

#include <httplib.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

struct StatusAnswer {
    int status = 0;
    QByteArray body;
    std::string contentType;
    QJsonObject Json() const { return QJsonDocument::fromJson(body).object(); }
};

StatusAnswer GetStatus(quint16 port)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    const auto result = client.Get("/status");
    if (!result)
        return {};
    return {result->status, QByteArray::fromStdString(result->body),
            result->get_header_value("Content-Type")};
}

// The first answer of `port`'s status with `status`, asked every 200 ms as a load balancer does.
StatusAnswer WaitForStatus(quint16 port, int status, int withinMs)
{
    StatusAnswer answer;
    for (QDeadlineTimer deadline(withinMs); !deadline.hasExpired(); QThread::msleep(200)) {
        answer = GetStatus(port);
        if (answer.status == status)
            break;
    }
    return answer;
}

class StatusRoute : public AppServerTest {};

TEST_P(StatusRoute, AnswersWithoutASessionAndNamesNothingOfTheDatabase)
{
    const StatusAnswer answer = GetStatus(FServer.Port());
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(answer.contentType, "application/json; charset=utf-8");
    const QJsonObject body = answer.Json();
    EXPECT_EQ(body.value(u"ok"_s), QJsonValue(true)) << answer.body.toStdString();
    EXPECT_EQ(body.value(u"database"_s).toString(), u"reachable"_s);
    // Neither the database's address nor its name nor the session the fixture holds.
    const QString text = QString::fromUtf8(answer.body);
    for (const QString &secret : {FServer.DbSpec(), FServer.PgDatabase(), FClient->session})
        if (!secret.isEmpty())
            EXPECT_FALSE(text.contains(secret)) << answer.body.toStdString();
    // Many checks in a row are all answered; the wire's own routes keep working beside them.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(GetStatus(FServer.Port()).status, 200);
    EXPECT_EQ(FClient->Call(u"BuscarFechaServidor"_s, {}).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Engines, StatusRoute, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

TEST(StatusRouteDatabaseDown, AnswersUnavailableWhilePostgresIsDownAndRecoversAfterARestart)
{
    QString error;
    if (!PgCluster::ServerAvailable(&error))
        GTEST_SKIP() << error.toStdString();
    // A cluster of its own: the shared one serves the other tests.
    PgCluster cluster;
    ASSERT_TRUE(cluster.Start(&error)) << error.toStdString();
    ASSERT_TRUE(cluster.CreateDatabase(u"kferrox"_s, &error)) << error.toStdString();
    QString output;
    ASSERT_TRUE(RunAppServerTool(
        {u"--db"_s, cluster.Url(u"kferrox"_s), u"--init-db"_s, u"--seed"_s, u"demo"_s}, output))
        << output.toStdString();
    QTemporaryDir dir;
    ServerRun server;
    ASSERT_TRUE(server.Start({u"--db"_s, cluster.Url(u"kferrox"_s)}, dir.filePath(u"server.log"_s)))
        << server.Output().toStdString();
    ASSERT_EQ(GetStatus(server.Port()).status, 200);

    // A crash and restart cuts the server's kept connections: the check opens a fresh one.
    ASSERT_TRUE(cluster.RestartImmediately(&error)) << error.toStdString();
    QThread::msleep(1100); // past the last verdict's time
    EXPECT_EQ(WaitForStatus(server.Port(), 200, 15000).status, 200) << server.Output().toStdString();

    cluster.Stop();
    const StatusAnswer down = WaitForStatus(server.Port(), 503, 15000);
    ASSERT_EQ(down.status, 503) << down.body.toStdString();
    EXPECT_EQ(down.Json().value(u"ok"_s), QJsonValue(false));
    EXPECT_EQ(down.Json().value(u"error"_s).toObject().value(u"kind"_s).toString(), u"transport"_s);
    EXPECT_FALSE(QString::fromUtf8(down.body).contains(QString::number(cluster.Port())));
    // The server itself stays up and says why in its log.
    EXPECT_TRUE(server.Output().contains(u"la base de datos no responde"_s)) << server.Output().toStdString();
}

} // namespace
