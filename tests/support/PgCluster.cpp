#include "tests/support/PgCluster.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kferrox::test {

namespace {

// The operating system account the programs run under as root. Superuser() is the database role, a
// separate thing that happens to have the same name.
const QString kServerUser = QStringLiteral("postgres");

bool RunningAsRoot()
{
    return geteuid() == 0;
}

// Built on first use and destroyed at process exit, which stops the cluster through its
// destructor. The reference lets Shared() fill the slot and StopShared() empty it.
std::unique_ptr<PgCluster> &SharedSlot()
{
    static std::unique_ptr<PgCluster> cluster;
    return cluster;
}

} // namespace

PgCluster::~PgCluster()
{
    Stop();
}

QString PgCluster::ServerBinDir()
{
    const QString fromEnv = qEnvironmentVariable("KFERROX_PG_BIN");
    return fromEnv.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin") : fromEnv;
}

bool PgCluster::ServerAvailable(QString *why)
{
    const QDir bin(ServerBinDir());
    for (const char *tool : {"initdb", "pg_ctl", "postgres", "createdb"}) {
        if (!QFileInfo(bin.filePath(QString::fromLatin1(tool))).isExecutable()) {
            if (why)
                *why = QStringLiteral("PostgreSQL server program %1 not found in %2 (install the postgresql "
                                      "package, or set KFERROX_PG_BIN)")
                           .arg(QString::fromLatin1(tool), bin.path());
            return false;
        }
    }
    return true;
}

// Needs FDir, because the programs run inside that folder. Both output channels are merged, so the
// error text includes what the program wrote to stderr. Not starting, running past the timeout,
// crashing and a nonzero exit code all count as failure.
bool PgCluster::RunTool(const QString &tool, const QStringList &arguments, QString *error, int timeoutMs)
{
    const QString program = QDir(ServerBinDir()).filePath(tool);
    QProcess process;
    StopWithTest(process);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(FDir->path());
    // The double dash ends runuser's own options, so the arguments that follow reach the program
    // untouched.
    if (RunningAsRoot())
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), kServerUser, QStringLiteral("--"), program} +
                          arguments);
    else
        process.start(program, arguments);
    const bool finished = process.waitForStarted(10000) && process.waitForFinished(timeoutMs);
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (error)
        *error =
            QStringLiteral("%1 failed: %2").arg(tool, QString::fromLocal8Bit(process.readAll()).trimmed());
    return false;
}

bool PgCluster::Start(QString *error)
{
    if (FRunning)
        return true;
    QString why;
    if (!ServerAvailable(&why)) {
        if (error)
            *error = why;
        return false;
    }
    FDir = std::make_unique<QTemporaryDir>();
    if (!FDir->isValid()) {
        if (error)
            *error = QStringLiteral("cannot create a temporary folder for the cluster");
        return false;
    }
    if (RunningAsRoot()) {
        const passwd *account = getpwnam(kServerUser.toLocal8Bit().constData());
        if (!account) {
            if (error)
                *error = QStringLiteral(
                    "running as root, but there is no \"postgres\" user to run the cluster as");
            return false;
        }
        if (chown(QFile::encodeName(FDir->path()).constData(), account->pw_uid, account->pw_gid) != 0) {
            if (error)
                *error = QStringLiteral("cannot hand %1 to the postgres user").arg(FDir->path());
            return false;
        }
    }
    FDataDir = QDir(FDir->path()).filePath(QStringLiteral("data"));
    if (!RunTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), FDataDir, QStringLiteral("-U"), Superuser(), QStringLiteral("-A"),
                  QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
                 error))
        return false;
    // PostgreSQL cannot be told to take any free port, so the port is probed right before the
    // start (outside the range of "--port 0" and of connections' local ends, FreeLoopbackPort);
    // when another cluster took it meanwhile, the cluster starts again on another one.
    for (int attempt = 1;; ++attempt) {
        FPort = FreeLoopbackPort();
        const QString log = QDir(FDir->path()).filePath(QStringLiteral("log-%1").arg(attempt));
        const QString options = QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off "
                                               "-c synchronous_commit=off -c full_page_writes=off")
                                    .arg(FPort)
                                    .arg(FDir->path());
        if (RunTool(QStringLiteral("pg_ctl"),
                    {QStringLiteral("-D"), FDataDir, QStringLiteral("-l"), log, QStringLiteral("-o"), options,
                     QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                     QStringLiteral("start")},
                    error)) {
            FOptions = options;
            break;
        }
        QFile serverLog(log);
        const QByteArray logged = serverLog.open(QIODevice::ReadOnly) ? serverLog.readAll() : QByteArray();
        if (!logged.contains("already in use") || attempt == 5) {
            // pg_ctl only says to look at the server's log, which goes with the temporary folder.
            if (error)
                *error += QStringLiteral("\nport %1, attempt %2; the server's log:\n%3")
                              .arg(FPort)
                              .arg(attempt)
                              .arg(QString::fromLocal8Bit(logged).trimmed());
            return false;
        }
    }
    FRunning = true;
    StartWatchdog();
    return true;
}

void PgCluster::StartWatchdog()
{
    // pg_ctl detaches the server from this process, so nothing reaps it when a test dies. A
    // detached watcher stops the cluster and removes its folder once this process is gone; after
    // a normal Stop() it finds the server gone and ends by itself.
    const QString pgCtl = QDir(ServerBinDir()).filePath(QStringLiteral("pg_ctl"));
    const QString asServer =
        RunningAsRoot() ? QStringLiteral("runuser -u %1 -- ").arg(kServerUser) : QString();
    // kill -0 sends no signal and just tests that the process $1 exists. The loop looks once a
    // second and ends when that process or postmaster.pid is gone. If the file is still there the
    // server was left running, so it is stopped and the folder $4 deleted.
    const QString script =
        QStringLiteral("while kill -0 \"$1\" 2>/dev/null && [ -f \"$2/postmaster.pid\" ]; do sleep 1; done; "
                       "if [ -f \"$2/postmaster.pid\" ]; then %1\"$3\" -D \"$2\" -m immediate -w stop; "
                       "rm -rf \"$4\"; fi")
            .arg(asServer);
    // The argument after the script becomes $0, and the next four are $1 to $4: process id, data
    // folder, pg_ctl and temporary folder. Passing paths this way keeps them out of the script's
    // quoting.
    QProcess::startDetached(QStringLiteral("/bin/sh"),
                            {QStringLiteral("-c"), script, QStringLiteral("pg-watchdog"),
                             QString::number(QCoreApplication::applicationPid()), FDataDir, pgCtl,
                             FDir->path()});
}

bool PgCluster::RestartImmediately(QString *error)
{
    return StopImmediately(error) && StartAgain(error);
}

bool PgCluster::StopImmediately(QString *error)
{
    if (!FRunning)
        return false;
    if (!RunTool(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), FDataDir, QStringLiteral("-m"), QStringLiteral("immediate"),
                  QStringLiteral("-w"), QStringLiteral("stop")},
                 error))
        return false;
    FRunning = false;
    return true;
}

bool PgCluster::StartAgain(QString *error)
{
    if (FRunning || !FDir)
        return false;
    const QString log = QDir(FDir->path()).filePath(QStringLiteral("log-restart"));
    if (!RunTool(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), FDataDir, QStringLiteral("-l"), log, QStringLiteral("-o"), FOptions,
                  QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("start")},
                 error))
        return false;
    FRunning = true;
    StartWatchdog(); // the one of the first start ended with the server it watched
    return true;
}

void PgCluster::Stop()
{
    if (!FRunning)
        return;
    // The server stops before FDir is released, since RunTool works in that folder and the release
    // deletes it. Immediate mode skips the shutdown checkpoint, as the data is going away.
    RunTool(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), FDataDir, QStringLiteral("-m"), QStringLiteral("immediate"),
             QStringLiteral("-w"), QStringLiteral("stop")},
            nullptr);
    FRunning = false;
    FDir.reset();
}

bool PgCluster::CreateDatabase(const QString &name, QString *error)
{
    return RunTool(QStringLiteral("createdb"),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(FPort), QStringLiteral("-U"), Superuser(), name},
                   error);
}

bool PgCluster::RunSql(const QString &database, const QStringList &statements, QString *error)
{
    QStringList arguments{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("-p"), QString::number(FPort),
                          QStringLiteral("-U"), Superuser(),
                          QStringLiteral("-d"), database,
                          QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")};
    // Two statements A and B become -c A -c B. They are sent separately, so one that cannot run
    // inside a transaction block can stand next to others.
    for (const QString &statement : statements)
        arguments += {QStringLiteral("-c"), statement};
    return RunTool(QStringLiteral("psql"), arguments, error);
}

bool PgCluster::PrependHba(const QStringList &lines, QString *error)
{
    QFile hba(QDir(FDataDir).filePath(QStringLiteral("pg_hba.conf")));
    if (!hba.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(hba.fileName(), hba.errorString());
        return false;
    }
    const QByteArray own = hba.readAll();
    hba.close();
    // The file is truncated and rewritten in place, so it keeps its owner and mode even when root
    // writes it for the postgres user.
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        hba.write(lines.join(QLatin1Char('\n')).toUtf8() + "\n" + own) < 0) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(hba.fileName(), hba.errorString());
        return false;
    }
    // Closing flushes the new lines to the file before the server is told to read it.
    hba.close();
    return RunTool(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), FDataDir, QStringLiteral("reload")},
                   error);
}

QString PgCluster::Url(const QString &database) const
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(Superuser()).arg(FPort).arg(database);
}

PgCluster *PgCluster::Shared(QString *error)
{
    std::unique_ptr<PgCluster> &slot = SharedSlot();
    if (!slot) {
        auto cluster = std::make_unique<PgCluster>();
        // A cluster that fails to start is never stored, so the next call tries again. The
        // returned pointer belongs to the slot and is valid until StopShared().
        if (!cluster->Start(error))
            return nullptr;
        slot = std::move(cluster);
    }
    return slot.get();
}

void PgCluster::StopShared()
{
    SharedSlot().reset();
}

} // namespace kferrox::test
