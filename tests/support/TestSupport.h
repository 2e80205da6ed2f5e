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

// A TCP port on 127.0.0.1 that nothing listens on right now, for a server that is down, or for
// one that cannot take "--port 0" (PostgreSQL). Nothing holds it, but it lies below the range
// the system gives to "--port 0" and to the local end of connections, so only another program
// told a port the same way may take it first. Servers of ours take "--port 0" instead
// (ServerProcess::StartOnFreePort).
quint16 FreeLoopbackPort();

// Whether process `pid`, or a process it started, has a socket listening on TCP `port`. A
// connection alone does not tell: another test's server may hold a port this one was told to
// take, and a connection to a port nobody listens on can even meet itself.
bool ProcessListensOn(qint64 pid, quint16 port);

// The port of the start-up line of a server of ours ("..., escuchando en http://127.0.0.1:8710";
// a test's own stand-in names its scheme, as "smtp://"), 0 while `output` holds none.
quint16 AnnouncedPort(const QString &output);

// While alive, the settings root ($ZELNOR_HOME) is a folder of its own holding servers.ini with
// `serversIni` (for the clients' TLS or time-outs), also for the programs the test starts.
class SettingsRootForTest {
public:
    explicit SettingsRootForTest(const QByteArray &serversIni);
    ~SettingsRootForTest();
    SettingsRootForTest(const SettingsRootForTest &) = delete;
    SettingsRootForTest &operator=(const SettingsRootForTest &) = delete;
    QString Path() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    QByteArray FBefore;
};

// A child process that is stopped (terminate, then kill) when the object goes.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts `program` (a name under BinDir() or a full path) and waits until it listens on
    // `port` itself. Returns false, with the process's output in Output(), when it does not.
    bool Start(const QString &program, const QStringList &arguments, quint16 port, int timeoutMs = 15000);
    // Starts a server of ours with "--port 0" added and waits for its start-up line, which names
    // the port the system gave it (Port()). No other program can take that port first.
    bool StartOnFreePort(const QString &program, const QStringList &arguments, int timeoutMs = 15000);
    quint16 Port() const { return FPort; }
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
    bool Launch(const QString &program, const QStringList &arguments);
    void ReportSanitizerFindings();

    std::unique_ptr<QProcess> FProcess;
    quint16 FPort = 0;
    bool FFindingsReported = false;
    // The server's output goes to a file: a pipe nobody reads while the test waits on something
    // else fills up and blocks the server's next log line.
    std::unique_ptr<QTemporaryDir> FOutputDir;
};

// Posts `body` to `path` on 127.0.0.1:`port` as curl posts a body beyond 1 MB: the header with
// "Expect: 100-continue", the body once the server says "100 Continue". Gives the status line
// of the final answer (the first one when the server answers without asking for the body), empty
// when none comes within `timeoutMs`.
QByteArray PostExpectingContinue(quint16 port, const QByteArray &path, const QByteArray &contentType,
                                 const QByteArray &body, int timeoutMs = 20000);

} // namespace kferrox::test
