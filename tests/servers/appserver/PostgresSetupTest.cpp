// The PostgreSQL set-up of docs/operations.md, step by step, on a throw-away cluster of its
// own: the login role (which manages the sessions' roles) and its database, pg_hba lines that
// ask for the passwords, then --init-db, --seed and the server, whose sessions log in as their
// own roles.

#include "tests/support/PgCluster.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <httplib.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

struct ToolRun {
    int ExitCode = -1;
    QString Err;
};

ToolRun AppServer(const QStringList &arguments)
{
    QProcess process;
    test::StopWithTest(process);
    process.start(test::BinPath(u"kferrox-appserver"_s), arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "kferrox-appserver did not end";
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return file.fileName();
}

TEST(PostgresSetup, TheDocumentedStepsGiveAServerWithItsRoles)
{
    QString why;
    if (!test::PgCluster::ServerAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    test::PgCluster cluster;
    QString error;
    ASSERT_TRUE(cluster.Start(&error)) << error.toStdString();

    // 1 and 2, as the superuser.
    ASSERT_TRUE(cluster.RunSql(u"postgres"_s,
                               {u"CREATE ROLE kferrox LOGIN CREATEROLE PASSWORD 'Una.Clave.Larga.1'"_s,
                                u"CREATE DATABASE kferrox OWNER kferrox"_s},
                               &error))
        << error.toStdString();
    // 3: the server's address logs in with the passwords, before the cluster's own lines.
    ASSERT_TRUE(cluster.PrependHba({u"host  kferrox  kferrox  127.0.0.1/32  scram-sha-256"_s,
                                    u"host  kferrox  +kferrox_modulo  127.0.0.1/32  scram-sha-256"_s},
                                   &error))
        << error.toStdString();

    // 4: the password in a file.
    const QTemporaryDir dir;
    const QString password = WriteFile(dir, u"pgpassword"_s, "Una.Clave.Larga.1\n");
    const QString wrong = WriteFile(dir, u"otra"_s, "no-es-esta\n");
    const QString url = u"postgresql://kferrox@127.0.0.1:%1/kferrox"_s.arg(cluster.Port());

    // The reload takes effect shortly after pg_ctl returns: a wrong password must be refused.
    ToolRun refused;
    const QDeadlineTimer deadline(10000);
    do {
        refused = AppServer({u"--db"_s, url, u"--db-password-file"_s, wrong, u"--init-db"_s});
        if (refused.ExitCode == 0)
            QThread::msleep(200);
    } while (refused.ExitCode == 0 && !deadline.hasExpired());
    EXPECT_EQ(refused.ExitCode, 1) << "pg_hba.conf did not ask for the password";
    EXPECT_TRUE(refused.Err.contains(u"kferrox-appserver: "_s)) << refused.Err.toStdString();

    // 5: tables, grants and data, without a warning about the roles.
    const ToolRun init = AppServer(
        {u"--db"_s, url, u"--db-password-file"_s, password, u"--init-db"_s, u"--seed"_s, u"demo"_s});
    ASSERT_EQ(init.ExitCode, 0) << init.Err.toStdString();
    EXPECT_FALSE(init.Err.contains(u"aviso"_s)) << init.Err.toStdString();

    // The sessions' group role reads the module's tables but not the passwords, and writes only
    // the module's own tables.
    EXPECT_TRUE(cluster.RunSql(u"kferrox"_s,
                               {u"SET ROLE kferrox_modulo; SELECT count(*) FROM gn_usuar"_s,
                                u"SET ROLE kferrox_modulo; UPDATE gn_notas SET act_esta = act_esta"_s},
                               &error))
        << error.toStdString();
    for (const QString &statement :
         {u"SELECT * FROM gn_clave"_s, u"DELETE FROM gn_clave"_s,
          u"UPDATE gn_usuar SET act_esta = act_esta"_s, u"UPDATE gn_uempr SET tip_usua = 'D'"_s}) {
        EXPECT_FALSE(cluster.RunSql(u"kferrox"_s, {u"SET ROLE kferrox_modulo; "_s + statement}, &error))
            << statement.toStdString();
        EXPECT_TRUE(error.contains(u"permission denied"_s)) << error.toStdString();
    }

    // The server takes both roles: it says nothing about them when it starts.
    test::ServerProcess server;
    ASSERT_TRUE(
        server.StartOnFreePort(u"kferrox-appserver"_s, {u"--db"_s, url, u"--db-password-file"_s, password}))
        << server.Output().toStdString();
    const quint16 port = server.Port();
    // A session reads through its own role, which logs in with the password the server gave it.
    httplib::Client client("127.0.0.1", port);
    const auto login = client.Post(
        "/v1/call",
        R"({"server": "KFerrox.KFerroxDmr", "method": "ProgramLogin", "args": [{"t": "array", "v": [)"
        R"({"t": "string", "v": ""}, {"t": "string", "v": "MGOMEZ"}, {"t": "string", "v": "Gomez.2024"},)"
        R"({"t": "string", "v": "C"}, {"t": "int", "v": 1}, {"t": "string", "v": "KFerrox"},)"
        R"({"t": "string", "v": "127.0.0.1"}, {"t": "string", "v": "DCOM"}]}, {"t": "empty"},)"
        R"({"t": "string", "v": ""}]})",
        "application/json");
    ASSERT_TRUE(login);
    const QString session = QJsonDocument::fromJson(QByteArray::fromStdString(login->body))
                                .object()
                                .value(u"session"_s)
                                .toString();
    ASSERT_FALSE(session.isEmpty()) << login->body;
    const auto users = client.Post(
        "/v1/open",
        QStringLiteral(R"({"session": "%1", "server": "KFerrox.KFerroxDmr", "provider": "DtsPGnUsuar"})")
            .arg(session)
            .toStdString(),
        "application/json");
    ASSERT_TRUE(users);
    EXPECT_EQ(users->status, 200) << users->body;
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(users->body))
                  .object()
                  .value(u"rows"_s)
                  .toArray()
                  .size(),
              6)
        << users->body;

    server.Stop();
    const QString log = server.Output();
    EXPECT_TRUE(log.contains(u"escuchando en"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"aviso"_s)) << log.toStdString();
    cluster.Stop();
}

} // namespace
