#include "tests/support/CephGateway.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kferrox::test {

namespace {

std::unique_ptr<CephGateway> &SharedSlot()
{
    static std::unique_ptr<CephGateway> gateway;
    return gateway;
}

QString ScriptPath()
{
    return QDir(SourceDir()).filePath(QStringLiteral("scripts/ceph-dev.sh"));
}

// The daemons' programs, and what the script itself runs.
const char *const kPrograms[] = {"ceph-mon",      "ceph-osd",   "radosgw", "radosgw-admin", "ceph",
                                 "ceph-authtool", "monmaptool", "curl",    "uuidgen",       "ss",
                                 "openssl"};

// Runs the script on `dir`; false with its output when it fails or outlasts `timeoutMs`.
bool RunScript(const QStringList &arguments, QString *error, int timeoutMs)
{
    QProcess process;
    StopWithTest(process);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), QStringList{ScriptPath()} + arguments);
    const bool finished = process.waitForStarted(10000) && process.waitForFinished(timeoutMs);
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (!finished)
        process.kill();
    if (error)
        *error =
            QStringLiteral("ceph-dev.sh %1 failed%2: %3")
                .arg(arguments.join(QLatin1Char(' ')),
                     finished ? QString() : QStringLiteral(" (no end within %1 s)").arg(timeoutMs / 1000),
                     QString::fromLocal8Bit(process.readAll()).trimmed());
    return false;
}

// "NAME=value" and "name = value" lines of a file the script wrote.
QString ValueIn(const QString &path, const QString &name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression line(
        QStringLiteral("^\\s*%1\\s*=\\s*(\\S+)\\s*$").arg(QRegularExpression::escape(name)),
        QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(file.readAll())).captured(1);
}

} // namespace

CephGateway::CephGateway(Durable durable) : FDurable(durable) {}

CephGateway::~CephGateway()
{
    Stop();
}

bool CephGateway::Available(QString *why)
{
    // Debian puts the daemons in /usr/bin; /usr/sbin too for a PATH without it.
    const QStringList extra{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")};
    for (const char *program : kPrograms) {
        const QString name = QString::fromLatin1(program);
        if (QStandardPaths::findExecutable(name).isEmpty() &&
            QStandardPaths::findExecutable(name, extra).isEmpty()) {
            if (why)
                *why = QStringLiteral(
                           "%1 is not installed (Ceph's packages ceph-mon ceph-osd radosgw ceph-common, "
                           "and curl uuid-runtime iproute2 openssl: scripts/install-deps.sh)")
                           .arg(name);
            return false;
        }
    }
    if (!QFileInfo(ScriptPath()).isFile()) {
        if (why)
            *why =
                QStringLiteral("%1 not found (set KFERROX_SOURCE_DIR to the source tree)").arg(ScriptPath());
        return false;
    }
    return true;
}

bool CephGateway::Start(QString *error)
{
    if (FRunning)
        return true;
    QString why;
    if (!Available(&why)) {
        if (error)
            *error = why;
        return false;
    }
    FDir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("kferrox-ceph-XXXXXX")));
    if (!FDir->isValid()) {
        if (error)
            *error = QStringLiteral("cannot create a temporary folder for the cluster");
        FDir.reset();
        return false;
    }
    // Before the first daemon: the script's daemons leave this process, and a test that dies
    // while they come up must not leave them running.
    StartWatchdog();
    QStringList arguments{QStringLiteral("start"), FDir->path()};
    if (FDurable == Durable::Yes)
        arguments << QStringLiteral("--durable");
    if (!RunScript(arguments, error, 180000) || !ReadGatewayFiles(error)) {
        Stop();
        return false;
    }
    FRunning = true;
    return true;
}

bool CephGateway::ReadGatewayFiles(QString *error)
{
    const QDir dir(FDir->path());
    const QString endpoint =
        ValueIn(dir.filePath(QStringLiteral("gateway.env")), QStringLiteral("S3_ENDPOINT"));
    FPort = quint16(endpoint.section(QLatin1Char(':'), -1).toUInt());
    FAccessKey = ValueIn(CredentialsFile(), QStringLiteral("aws_access_key_id"));
    FSecretKey = ValueIn(CredentialsFile(), QStringLiteral("aws_secret_access_key"));
    if (FPort != 0 && !FAccessKey.isEmpty() && !FSecretKey.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("ceph-dev.sh left no endpoint or keys in %1").arg(dir.path());
    return false;
}

void CephGateway::StartWatchdog()
{
    // Stops the daemons and removes the folder once this process is gone; after a normal Stop()
    // it finds the folder gone and ends by itself.
    const QString script =
        QStringLiteral("while kill -0 \"$1\" 2>/dev/null && [ -d \"$2\" ]; do sleep 1; done; "
                       "if [ -d \"$2\" ]; then bash \"$3\" stop \"$2\"; rm -rf \"$2\"; fi");
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), script, QStringLiteral("ceph-watchdog"),
                             QString::number(QCoreApplication::applicationPid()), FDir->path(), ScriptPath()},
                            QStringLiteral("/"));
}

void CephGateway::Stop()
{
    if (!FDir)
        return;
    RunScript({QStringLiteral("stop"), FDir->path()}, nullptr, 60000);
    FRunning = false;
    FDir.reset();
}

bool CephGateway::Restart(QString *error)
{
    if (FDurable != Durable::Yes) {
        if (error)
            *error = QStringLiteral(
                "a MemStore gateway loses its objects when it stops: restart only a durable one");
        return false;
    }
    if (!FRunning) {
        if (error)
            *error = QStringLiteral("the gateway is not running");
        return false;
    }
    FRunning = false;
    if (!RunScript({QStringLiteral("stop"), FDir->path()}, error, 60000) ||
        !RunScript({QStringLiteral("start"), FDir->path()}, error, 180000) || !ReadGatewayFiles(error))
        return false;
    FRunning = true;
    return true;
}

QString CephGateway::Endpoint() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(FPort);
}

QString CephGateway::Folder() const
{
    return FDir ? FDir->path() : QString();
}

QString CephGateway::CredentialsFile() const
{
    return FDir ? QDir(FDir->path()).filePath(QStringLiteral("credentials")) : QString();
}

QString CephGateway::NewBucketName(const QString &hint)
{
    // S3's rules: 3 to 63 characters, lower-case letters, digits and hyphens.
    QString name = hint.toLower();
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    name = name.left(40);
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('-')))
        name.chop(1);
    return QStringLiteral("kf-%1%2%3")
        .arg(name, name.isEmpty() ? QString() : QStringLiteral("-"))
        .arg(++FBuckets);
}

CephGateway *CephGateway::Shared(QString *error)
{
    std::unique_ptr<CephGateway> &slot = SharedSlot();
    if (!slot) {
        auto gateway = std::make_unique<CephGateway>();
        if (!gateway->Start(error))
            return nullptr;
        slot = std::move(gateway);
    }
    return slot.get();
}

void CephGateway::StopShared()
{
    SharedSlot().reset();
}

} // namespace kferrox::test
