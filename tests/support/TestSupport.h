#pragma once
// Shared helpers of the test suite: where the built binaries are, free loopback ports,
// and reference servers started as real processes for one test or fixture.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kferrox::test {

QString BinDir();    // the build's bin/ folder (KFERROX_BIN_DIR, else the one this build wrote)
QString SourceDir(); // the source tree (KFERROX_SOURCE_DIR, else the one this build came from)
QString BinPath(const QString &name);

// The child `process` starts is killed when the test process dies (a crash, an abort, SIGKILL),
// so no server, tool or cluster outlives a test. Call before QProcess::start.
void StopWithTest(QProcess &process);

// A TCP port on 127.0.0.1 that nothing listens on right now.
quint16 FreeLoopbackPort();

// True once a TCP connection to 127.0.0.1:port succeeds within timeoutMs.
bool WaitForPort(quint16 port, int timeoutMs = 10000);

// A child process that is stopped (terminate, then kill) when the object goes.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts `program` (a name under BinDir() or a full path) and waits until it listens on
    // `port`. Returns false, with the process's output in Output(), when it does not.
    bool Start(const QString &program, const QStringList &arguments, quint16 port, int timeoutMs = 15000);
    void Stop();
    // Ends it with SIGKILL, as a crash would, and waits until it is gone.
    void Kill();
    bool IsRunning() const;
    qint64 ProcessId() const;
    // Everything the server wrote so far.
    QString Output() const;
    // Reads the output until it holds `text` (or timeoutMs pass) and gives what was read.
    QString ReadOutputUntil(const QString &text, int timeoutMs = 10000);

private:
    std::unique_ptr<QProcess> FProcess;
    // The server's output goes to a file: a pipe nobody reads while the test waits on something
    // else fills up and blocks the server's next log line.
    std::unique_ptr<QTemporaryDir> FOutputDir;
};

} // namespace kferrox::test
