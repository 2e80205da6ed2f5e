#pragma once
// A throw-away PostgreSQL cluster for tests: initdb into a temporary folder, started with
// pg_ctl on a free loopback port (trust authentication, loopback only), stopped and removed
// when the object goes. PostgreSQL refuses to run as root, so as root the cluster runs as the
// "postgres" user (runuser) in a folder that user owns.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace kferrox::test {

class PgCluster {
public:
    PgCluster() = default;
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    // KFERROX_PG_BIN, else /usr/lib/postgresql/15/bin.
    static QString ServerBinDir();
    // Whether initdb and pg_ctl are there; `why` says what is missing otherwise.
    static bool ServerAvailable(QString *why = nullptr);

    bool Start(QString *error);
    void Stop();
    // Stops the server at once, as a crash would (pg_ctl stop -m immediate), and starts it again
    // on the same port: every connection to it is cut.
    bool RestartImmediately(QString *error);
    // The two halves of it, for a test that needs the server away for a while: its data stay.
    bool StopImmediately(QString *error);
    bool StartAgain(QString *error);
    bool IsRunning() const { return FRunning; }

    quint16 Port() const { return FPort; }
    QString Superuser() const { return QStringLiteral("postgres"); }
    // A new, empty database owned by the superuser.
    bool CreateDatabase(const QString &name, QString *error);
    // postgresql://postgres@127.0.0.1:<port>/<name>
    QString Url(const QString &database) const;
    // Runs each statement on its own (psql -c) as the superuser; stops at the first error.
    bool RunSql(const QString &database, const QStringList &statements, QString *error);
    // Puts `lines` before the cluster's own lines of pg_hba.conf (the first match wins) and
    // reloads it. For a cluster of one's own: the shared one serves other tests.
    bool PrependHba(const QStringList &lines, QString *error);

    // The cluster every test of this process shares, started on first use; nullptr with
    // `error` set when it cannot start. Stopped by StopShared() or at exit.
    static PgCluster *Shared(QString *error);
    static void StopShared();

private:
    // Runs a server program (as "postgres" when this process is root); false with its output.
    bool RunTool(const QString &tool, const QStringList &arguments, QString *error, int timeoutMs = 60000);
    // Stops the cluster when this process dies without stopping it.
    void StartWatchdog();

    std::unique_ptr<QTemporaryDir> FDir;
    QString FDataDir;
    quint16 FPort = 0;
    QString FOptions; // the server's options of the last start
    bool FRunning = false;
};

} // namespace kferrox::test
