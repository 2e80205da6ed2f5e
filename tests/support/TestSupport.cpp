/*
 * Locates the built programs and sources, finds and probes loopback ports, and runs a server as a
 * child process. ServerProcess::Start ties the child to the life of the test, sends its output to
 * a file in a fresh temporary folder, and polls the port until a connection succeeds. Output() and
 * ReadOutputUntil() read that file, so they work while the server runs and after it has stopped.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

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

quint16 FreeLoopbackPort()
{
    // Port 0 lets the system choose. The listener closes on return, so the port is free but not
    // reserved. 0 means that none was found.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

bool WaitForPort(quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200))
            return true;
        // A refused connection returns at once, so this pause keeps the loop from spinning.
        QThread::msleep(50);
    }
    return false;
}

ServerProcess::~ServerProcess()
{
    Stop();
}

bool ServerProcess::Start(const QString &program, const QStringList &arguments, quint16 port, int timeoutMs)
{
    // An earlier server must be gone before its QProcess and its output folder are replaced below.
    Stop();
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::MergedChannels);
    FOutputDir = std::make_unique<QTemporaryDir>();
    FProcess->setStandardOutputFile(FOutputDir->filePath(QStringLiteral("output.txt")));
    StopWithTest(*FProcess);
    FProcess->start(BinPath(program), arguments);
    if (!FProcess->waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (FProcess->state() != QProcess::Running)
            return false;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void ServerProcess::Stop()
{
    // FProcess and the folder are kept after the stop, so the output can still be read.
    if (!FProcess)
        return;
    if (FProcess->state() != QProcess::NotRunning) {
        FProcess->terminate();
        if (!FProcess->waitForFinished(5000)) {
            FProcess->kill();
            FProcess->waitForFinished(5000);
        }
    }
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

} // namespace kferrox::test
