// scripts/ceph-dev.sh and the CephGateway fixture: a real cluster from Debian's packages, S3
// requests signed the way the store signs them, and no daemon left behind.

#include "tests/devtools/DevToolsSupport.h"
#include "tests/support/CephGateway.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace kferrox::test {
namespace {

#define SKIP_WITHOUT_CEPH()                                                                                  \
    do {                                                                                                     \
        QString why;                                                                                         \
        if (!CephGateway::Available(&why))                                                                   \
            GTEST_SKIP() << "Ceph is not installed: " << why.toStdString();                                  \
    } while (false)

QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

struct S3Answer {
    int Status = 0; // 0: no HTTP answer (curl's exit code in CurlExit)
    int CurlExit = 0;
    QByteArray Body;
};

// One request signed with AWS Signature V4 by curl, as the store signs its own: the payload's
// SHA-256 goes in x-amz-content-sha256, which radosgw requires.
S3Answer S3(const CephGateway &gateway, const QByteArray &method, const QString &path,
            const QByteArray &payload = {}, const QString &secret = {})
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in")), out = dir.filePath(QStringLiteral("out"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(payload) != payload.size())
        return {};
    file.close();
    QStringList arguments{
        QStringLiteral("-s"),
        QStringLiteral("-o"),
        out,
        QStringLiteral("-w"),
        QStringLiteral("%{http_code}"),
        QStringLiteral("--max-time"),
        QStringLiteral("30"),
        QStringLiteral("-X"),
        QString::fromLatin1(method),
        QStringLiteral("--aws-sigv4"),
        QStringLiteral("aws:amz:us-east-1:s3"),
        QStringLiteral("--user"),
        gateway.AccessKey() + QLatin1Char(':') + (secret.isEmpty() ? gateway.SecretKey() : secret),
        QStringLiteral("-H"),
        QStringLiteral("x-amz-content-sha256: ") +
            QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex())};
    if (method == "PUT")
        arguments << QStringLiteral("--data-binary") << QLatin1Char('@') + in;
    arguments << gateway.Endpoint() + path;
    const ToolRun run = RunTool(QStringLiteral("curl"), arguments);
    S3Answer answer;
    answer.CurlExit = run.ExitCode;
    answer.Status = run.Out.toInt();
    QFile body(out);
    if (body.open(QIODevice::ReadOnly))
        answer.Body = body.readAll();
    return answer;
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(CephDevScript, MemStoreGatewayServesSignedObjectsAndStopLeavesNoDaemon)
{
    SKIP_WITHOUT_CEPH();
    CephGateway gateway;
    QString error;
    ASSERT_TRUE(gateway.Start(&error)) << error.toStdString();
    const QString folder = gateway.Folder();

    // What the store and other tools are given.
    EXPECT_EQ(FileBytes(QDir(folder).filePath(QStringLiteral("gateway.env"))),
              QStringLiteral("S3_ENDPOINT=%1\nS3_ACCESS_KEY=%2\nS3_CREDENTIALS=%3\n")
                  .arg(gateway.Endpoint(), gateway.AccessKey(), gateway.CredentialsFile())
                  .toUtf8());
    EXPECT_EQ(FileBytes(gateway.CredentialsFile()), QStringLiteral("[default]\naws_access_key_id = %1\n"
                                                                   "aws_secret_access_key = %2\n")
                                                        .arg(gateway.AccessKey(), gateway.SecretKey())
                                                        .toUtf8());
    struct stat credentials {};
    ASSERT_EQ(stat(QFile::encodeName(gateway.CredentialsFile()).constData(), &credentials), 0);
    EXPECT_EQ(credentials.st_mode & 0777, 0600u);
    EXPECT_TRUE(gateway.Endpoint().startsWith(QStringLiteral("http://127.0.0.1:")));

    const QString bucket = QLatin1Char('/') + gateway.NewBucketName(QStringLiteral("Round trip"));
    ASSERT_EQ(S3(gateway, "PUT", bucket).Status, 200);
    const QByteArray bytes = RandomBytes(3 * 1024 * 1024 + 17);
    ASSERT_EQ(S3(gateway, "PUT", bucket + QStringLiteral("/a/b.pdf"), bytes).Status, 200);
    const S3Answer read = S3(gateway, "GET", bucket + QStringLiteral("/a/b.pdf"));
    EXPECT_EQ(read.Status, 200);
    EXPECT_TRUE(read.Body == bytes) << "got " << read.Body.size() << " bytes of " << bytes.size();
    EXPECT_EQ(
        S3(gateway, "GET", bucket + QStringLiteral("/a/b.pdf"), {}, QStringLiteral("wrong-secret")).Status,
        403);

    QStringList daemons = CephDaemonsOf(folder);
    ASSERT_EQ(daemons.size(), 3) << daemons.join(QLatin1String(", ")).toStdString();
    EXPECT_EQ(RunCephDev({QStringLiteral("status"), folder}).ExitCode, 0);

    EXPECT_EQ(RunCephDev({QStringLiteral("stop"), folder}).ExitCode, 0);
    daemons = CephDaemonsOf(folder);
    EXPECT_TRUE(daemons.isEmpty()) << daemons.join(QLatin1String(", ")).toStdString();
    EXPECT_EQ(S3(gateway, "GET", bucket + QStringLiteral("/a/b.pdf")).Status, 0);
    EXPECT_EQ(RunCephDev({QStringLiteral("status"), folder}).ExitCode, 3);
    EXPECT_EQ(RunCephDev({QStringLiteral("stop"), folder}).ExitCode, 0);
    // The objects were only in the OSD's memory: starting it again would be an empty cluster
    // that looks like the old one.
    const ToolRun again = RunCephDev({QStringLiteral("start"), folder});
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_TRUE(again.Err.contains("memstore")) << again.Err.toStdString();
    EXPECT_TRUE(CephDaemonsOf(folder).isEmpty());
}

TEST(CephDevScript, DurableGatewayKeepsObjectsAcrossRestart)
{
    SKIP_WITHOUT_CEPH();
    CephGateway gateway(CephGateway::Durable::Yes);
    QString error;
    ASSERT_TRUE(gateway.Start(&error)) << error.toStdString();
    const QString endpoint = gateway.Endpoint();
    const QString bucket = QLatin1Char('/') + gateway.NewBucketName(QStringLiteral("durable"));
    ASSERT_EQ(S3(gateway, "PUT", bucket).Status, 200);
    const QByteArray bytes = RandomBytes(1024 * 1024 + 3);
    ASSERT_EQ(S3(gateway, "PUT", bucket + QStringLiteral("/kept"), bytes).Status, 200);
    ASSERT_EQ(S3(gateway, "PUT", bucket + QStringLiteral("/empty")).Status, 200);

    ASSERT_TRUE(gateway.Restart(&error)) << error.toStdString();
    EXPECT_EQ(gateway.Endpoint(), endpoint);
    const S3Answer kept = S3(gateway, "GET", bucket + QStringLiteral("/kept"));
    EXPECT_EQ(kept.Status, 200);
    EXPECT_TRUE(kept.Body == bytes) << "got " << kept.Body.size() << " bytes of " << bytes.size();
    const S3Answer empty = S3(gateway, "GET", bucket + QStringLiteral("/empty"));
    EXPECT_EQ(empty.Status, 200);
    EXPECT_TRUE(empty.Body.isEmpty());
    EXPECT_EQ(S3(gateway, "PUT", bucket + QStringLiteral("/after"), "x").Status, 200);
}

// A test process with the shared gateway up that ends, normally or killed as a crash would:
// the gateway goes with it (at exit, or by the fixture's watcher).
constexpr char kChildMode[] = "KFERROX_CEPH_CHILD_ENDS";

TEST(CephGatewayFixture, SharedGatewayEndsWithTheTestProcess)
{
    SKIP_WITHOUT_CEPH();
    const QString mode = qEnvironmentVariable(kChildMode);
    if (!mode.isEmpty()) {
        QString error;
        CephGateway *gateway = CephGateway::Shared(&error);
        if (!gateway) {
            fprintf(stderr, "%s\n", qPrintable(error));
            _exit(2);
        }
        printf("FOLDER=%s\n", qPrintable(gateway->Folder()));
        fflush(stdout);
        if (mode == QStringLiteral("kill"))
            raise(SIGKILL);
        return;
    }
    const struct {
        const char *Mode;
        QProcess::ExitStatus Status;
        int WaitMs; // how long the daemons may take to go after the process ended
    } cases[] = {{"exit", QProcess::NormalExit, 0}, {"kill", QProcess::CrashExit, 30000}};
    for (const auto &sample : cases) {
        QProcess child;
        StopWithTest(child);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildMode), QString::fromLatin1(sample.Mode));
        child.setProcessEnvironment(environment);
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=CephGatewayFixture.SharedGatewayEndsWithTheTestProcess")});
        ASSERT_TRUE(child.waitForFinished(180000)) << sample.Mode;
        const QByteArray out = child.readAllStandardOutput();
        const qsizetype at = out.indexOf("FOLDER=");
        ASSERT_GE(at, 0) << sample.Mode << ": " << out.toStdString()
                         << child.readAllStandardError().toStdString();
        const QString folder = QString::fromLocal8Bit(out.mid(at + 7).split('\n').first());
        EXPECT_EQ(child.exitStatus(), sample.Status) << sample.Mode;

        QDeadlineTimer deadline(sample.WaitMs);
        while ((QFileInfo::exists(folder) || !CephDaemonsOf(folder).isEmpty()) && !deadline.hasExpired())
            QThread::msleep(100);
        EXPECT_TRUE(CephDaemonsOf(folder).isEmpty())
            << sample.Mode << ": " << CephDaemonsOf(folder).join(QLatin1String(", ")).toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder)) << sample.Mode << ": " << folder.toStdString();
    }
}

} // namespace
} // namespace kferrox::test
