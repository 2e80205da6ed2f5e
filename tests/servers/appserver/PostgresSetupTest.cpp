// The PostgreSQL set-up of docs/operations.md, step by step, on a throw-away cluster of its
// own: the login role and its database, the reader and writer roles, a pg_hba line that asks
// for the password, then --init-db, --seed and the server, which must take both roles.

#include "tests/support/PgCluster.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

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
    ASSERT_TRUE(
        cluster.RunSql(u"postgres"_s,
                       {u"CREATE ROLE kferrox LOGIN PASSWORD 'Una.Clave.Larga.1'"_s,
                        u"CREATE DATABASE kferrox OWNER kferrox"_s, u"CREATE ROLE kferrox_lectura NOLOGIN"_s,
                        u"CREATE ROLE kferrox_escritura NOLOGIN"_s,
                        u"GRANT kferrox_lectura, kferrox_escritura TO kferrox WITH ADMIN OPTION"_s},
                       &error))
        << error.toStdString();
    // 3: the server's address logs in with the password, before the cluster's own lines.
    ASSERT_TRUE(cluster.PrependHba({u"host  kferrox  kferrox  127.0.0.1/32  scram-sha-256"_s}, &error))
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

    // The reader role reads the module's tables but not the passwords; the writer writes.
    EXPECT_TRUE(cluster.RunSql(u"kferrox"_s,
                               {u"SET ROLE kferrox_lectura; SELECT count(*) FROM gn_usuar"_s,
                                u"SET ROLE kferrox_escritura; UPDATE gn_usuar SET act_esta = act_esta"_s},
                               &error))
        << error.toStdString();
    EXPECT_FALSE(
        cluster.RunSql(u"kferrox"_s, {u"SET ROLE kferrox_lectura; SELECT * FROM gn_clave"_s}, &error));
    EXPECT_TRUE(error.contains(u"permission denied"_s)) << error.toStdString();
    EXPECT_FALSE(
        cluster.RunSql(u"kferrox"_s, {u"SET ROLE kferrox_escritura; DELETE FROM gn_clave"_s}, &error));

    // The server takes both roles: it says nothing about them when it starts.
    const quint16 port = test::FreeLoopbackPort();
    test::ServerProcess server;
    ASSERT_TRUE(server.Start(
        u"kferrox-appserver"_s,
        {u"--db"_s, url, u"--db-password-file"_s, password, u"--port"_s, QString::number(port)}, port))
        << server.Output().toStdString();
    server.Stop();
    const QString log = server.Output();
    EXPECT_TRUE(log.contains(u"escuchando en"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"aviso"_s)) << log.toStdString();
    cluster.Stop();
}

} // namespace
