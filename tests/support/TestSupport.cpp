#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace kferrox::test {

QString BinDir()
{
    // A variable that is set but empty counts as unset.
    const QString fromEnv = qEnvironmentVariable("KFERROX_BIN_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStringLiteral(KFERROX_DEFAULT_BIN_DIR);
}

QString SourceDir()
{
    const QString fromEnv = qEnvironmentVariable("KFERROX_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(KFERROX_DEFAULT_SOURCE_DIR) : fromEnv;
}

QString BinPath(const QString &name)
{
    if (QFileInfo(name).isAbsolute())
        return name;
    return QDir(BinDir()).filePath(name);
}

void StopWithTest(QProcess &process)
{
    // Runs in the child between fork and exec. A parent that is already gone never sends the
    // signal, hence the check after asking for it.
    process.setChildProcessModifier([parent = getpid()] {
        // The request survives exec. Linux ties it to the thread that forked, so the child must be
        // started from a thread that outlives its use.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
    });
}

namespace {

// The lowest port of the range the system draws from for a bind to port 0 and for the local end
// of an outgoing connection (net.ipv4.ip_local_port_range); 0 when it cannot be read.
quint16 EphemeralRangeStart()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!range.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
    return quint16(bounds.value(0).toUInt());
}

} // namespace

quint16 FreeLoopbackPort()
{
    // Below that range: no server started with "--port 0" and no connection's local end can take
    // the port meanwhile, and a connection to it can never meet itself.
    constexpr quint16 kLowest = 16384; // above the usual fixed ports, ours (87xx) among them
    if (const quint16 ephemeral = EphemeralRangeStart(); ephemeral > kLowest + 1024) {
        for (int attempt = 0; attempt < 64; ++attempt) {
            const auto port = quint16(QRandomGenerator::global()->bounded(int(kLowest), int(ephemeral)));
            QTcpServer server;
            if (server.listen(QHostAddress::LocalHost, port))
                return port;
        }
    }
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

namespace {

// `pid` and every process below it, from /proc/<pid>/task/<tid>/children.
QList<qint64> ProcessTree(qint64 pid)
{
    QList<qint64> tree{pid};
    for (qsizetype i = 0; i < tree.size(); ++i) {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(tree.at(i)));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(tasks.filePath(task + QStringLiteral("/children")));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : children.readAll().split(' '))
                if (const qint64 id = child.trimmed().toLongLong(); id > 0 && !tree.contains(id))
                    tree.append(id);
        }
    }
    return tree;
}

// Inodes of the sockets listening on TCP `port` in the network namespace of `pid`.
QSet<QByteArray> ListeningInodes(qint64 pid, quint16 port)
{
    QSet<QByteArray> inodes;
    for (const char *table : {"tcp", "tcp6"}) {
        QFile file(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1StringView(table)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 10 || fields.at(3) != "0A") // 0A: LISTEN
                continue;
            bool ok = false;
            if (fields.at(1).mid(fields.at(1).lastIndexOf(':') + 1).toUInt(&ok, 16) == port && ok)
                inodes.insert(fields.at(9));
        }
    }
    return inodes;
}

} // namespace

bool ProcessListensOn(qint64 pid, quint16 port)
{
    if (pid <= 0)
        return false;
    const QList<qint64> tree = ProcessTree(pid);
    for (const qint64 member : tree) {
        const QSet<QByteArray> inodes = ListeningInodes(member, port);
        if (inodes.isEmpty())
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(member));
        for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64];
            const ssize_t length =
                readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
            const QByteArray link(target, length > 0 ? length : 0); // "socket:[inode]"
            if (link.startsWith("socket:[") && link.endsWith(']') && inodes.contains(link.mid(8).chopped(1)))
                return true;
        }
    }
    return false;
}

quint16 AnnouncedPort(const QString &output)
{
    static const QRegularExpression line(
        QStringLiteral("escuchando en [a-z]+://(?:\\[[^\\]]*\\]|[^\\s:/]+):(\\d+)"));
    const QRegularExpressionMatch match = line.match(output);
    return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
}

ServerProcess::~ServerProcess()
{
    Stop();
}

bool ServerProcess::Launch(const QString &program, const QStringList &arguments)
{
    Stop();
    FPort = 0;
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::MergedChannels);
    FOutputDir = std::make_unique<QTemporaryDir>();
    FFindingsReported = false;
    FProcess->setStandardOutputFile(FOutputDir->filePath(QStringLiteral("output.txt")));
    StopWithTest(*FProcess);
    FProcess->start(BinPath(program), arguments);
    return FProcess->waitForStarted(5000);
}

bool ServerProcess::Start(const QString &program, const QStringList &arguments, quint16 port, int timeoutMs)
{
    if (!Launch(program, arguments))
        return false;
    for (QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired();) {
        if (ProcessListensOn(FProcess->processId(), port)) {
            FPort = port;
            return true;
        }
        // Also the pause between two looks; without an event loop only a wait sees the exit.
        if (FProcess->waitForFinished(20) || FProcess->state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

bool ServerProcess::StartOnFreePort(const QString &program, const QStringList &arguments, int timeoutMs)
{
    if (!Launch(program, arguments + QStringList{QStringLiteral("--port"), QStringLiteral("0")}))
        return false;
    for (QDeadlineTimer deadline(timeoutMs); !deadline.hasExpired();) {
        // The line is written once the port is bound: connections wait in its backlog.
        if (const quint16 port = AnnouncedPort(Output())) {
            FPort = port;
            return true;
        }
        if (FProcess->waitForFinished(20) || FProcess->state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

void ServerProcess::Stop()
{
    if (!FProcess)
        return;
    if (FProcess->state() != QProcess::NotRunning) {
        FProcess->terminate();
        if (!FProcess->waitForFinished(5000)) {
            FProcess->kill();
            FProcess->waitForFinished(5000);
        }
    }
    ReportSanitizerFindings();
}

void ServerProcess::ReportSanitizerFindings()
{
    // Nobody waits on a server's exit status, so in a sanitizer build what it reports (a leak at
    // exit, a read of freed memory) is only in its output.
    if (FFindingsReported)
        return;
    FFindingsReported = true;
    const QString output = Output();
    if (output.contains(QStringLiteral("runtime error:")) || output.contains(QStringLiteral("Sanitizer:")))
        ADD_FAILURE() << FProcess->program().toStdString() << " reported a sanitizer finding:\n"
                      << output.toStdString();
}

void ServerProcess::Kill()
{
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        FProcess->kill();
        FProcess->waitForFinished(5000);
    }
}

QString ServerProcess::ReadOutputUntil(const QString &text, int timeoutMs)
{
    // The file is read at least once, even with a timeout of 0. What was read is returned whether
    // or not the text appeared, so the caller has to check.
    QDeadlineTimer deadline(timeoutMs);
    QString output = Output();
    while (!output.contains(text) && !deadline.hasExpired()) {
        QThread::msleep(50);
        output = Output();
    }
    return output;
}

qint64 ServerProcess::ProcessId() const
{
    return FProcess ? FProcess->processId() : 0;
}

bool ServerProcess::IsRunning() const
{
    return FProcess && FProcess->state() == QProcess::Running;
}

QString ServerProcess::Output() const
{
    if (!FOutputDir)
        return QString();
    QFile output(FOutputDir->filePath(QStringLiteral("output.txt")));
    return output.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(output.readAll()) : QString();
}

SettingsRootForTest::SettingsRootForTest(const QByteArray &serversIni) : FBefore(qgetenv("ZELNOR_HOME"))
{
    QFile ini(FDir.filePath(QStringLiteral("servers.ini")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write(serversIni) != serversIni.size())
        ADD_FAILURE() << "cannot write " << ini.fileName().toStdString();
    ini.close();
    qputenv("ZELNOR_HOME", QFile::encodeName(FDir.path()));
}

SettingsRootForTest::~SettingsRootForTest()
{
    if (FBefore.isNull())
        qunsetenv("ZELNOR_HOME");
    else
        qputenv("ZELNOR_HOME", FBefore);
}

QByteArray PostExpectingContinue(quint16 port, const QByteArray &path, const QByteArray &contentType,
                                 const QByteArray &body, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
                 "\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nExpect: 100-continue\r\n\r\n");
    const QDeadlineTimer deadline(timeoutMs);
    const auto statusLine = [&]() -> QByteArray {
        while (!socket.canReadLine())
            if (!socket.waitForReadyRead(int(deadline.remainingTime())))
                return {};
        return socket.readLine().trimmed();
    };
    QByteArray status = statusLine();
    if (!status.startsWith("HTTP/1.1 100 "))
        return status;
    if (statusLine() != "") // the empty line after it
        return {};
    socket.write(body);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return {};
    return statusLine();
}

} // namespace kferrox::test
