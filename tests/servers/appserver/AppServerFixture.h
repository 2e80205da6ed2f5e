#pragma once
// Starts kferrox-appserver as a real process on a free loopback port, over a fresh database
// with the demo data (an SQLite file in a temporary folder, or a new database in the test
// process's throw-away PostgreSQL cluster), and speaks the wire protocol to it.

#include "core/Variant.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace httplib {
class Client;
}

namespace kferrox::test {

enum class Engine { SQLite, PostgreSQL };
std::string EngineName(const ::testing::TestParamInfo<Engine> &info);

struct WireAnswer {
    int status = 0;
    QJsonObject body;

    QString ErrorKind() const;
    QString ErrorMessage() const;
    Variant Result() const;
    Variant Arg(int index) const;
    QJsonArray Fields() const { return body.value(QStringLiteral("fields")).toArray(); }
    QJsonArray Rows() const { return body.value(QStringLiteral("rows")).toArray(); }
    QStringList FieldNames() const;
    // Value of `field` in row `row`.
    QJsonValue Value(int row, const QString &field) const;
};

// A small client of the wire protocol (the module's own client is tested elsewhere).
class WireClient {
public:
    explicit WireClient(quint16 port) : FPort(port) {}
    // Every later call goes over one kept-alive connection, as the module's client does (copies
    // share it); otherwise each call opens a connection of its own.
    void KeepConnection();

    WireAnswer Post(const QString &path, const QByteArray &body);
    WireAnswer Call(const QString &method, const VariantArray &args);
    WireAnswer Open(const QString &provider, const QString &commandText = {},
                    const QList<QPair<QString, Variant>> &params = {}, int packetRecords = -1);
    WireAnswer Apply(const QString &provider, const QJsonArray &delta, int maxErrors = -1);

    // ProgramLogin with the demo's request layout; keeps the session on success.
    WireAnswer Login(const QString &user, const QString &password, int company = 1,
                     const QString &program = QStringLiteral("KFerrox"));
    // EjecutarSQL; returns the answer (result in Result(), error text in Arg(2)).
    WireAnswer Execute(const QString &statement, const VariantArray &values = {});

    QString session;

private:
    QJsonObject Envelope() const;
    quint16 FPort;
    std::shared_ptr<httplib::Client> FConnection;
};

VariantArray LoginRequest(const QString &user, const QString &password, int company, const QString &program);

// A server process whose output goes to a file (a pipe nobody reads would fill up and stall
// a busy server), stopped when the object goes.
class ServerRun {
public:
    ~ServerRun() { Stop(); }
    // Starts the server with "--port 0" added and waits for its start-up line, which names the
    // port the system gave it: no other test's server can have it.
    bool Start(const QStringList &arguments, const QString &logFile);
    void Stop();
    // Ends the process at once (SIGKILL), as a crash would: nothing of it runs after.
    void Kill();
    quint16 Port() const { return FPort; }
    QString Output() const;

private:
    std::unique_ptr<QProcess> FProcess;
    QString FLogFile;
    quint16 FPort = 0;
};

// The module's habit: lines padded to a width, each ended by CR LF.
QString Lines(const QStringList &lines, int width = 0);
// The notes window's list of a window's notes, and its parameters for MGOMEZ on FrmFerrox.
QString NotesQuery();
QList<QPair<QString, Variant>> NotesParams();

// One server over one fresh demo database.
class AppServerInstance {
public:
    ~AppServerInstance();
    // Creates the database (schema and demo data) and starts the server. On failure returns
    // false with `error`; `skipped` is set when PostgreSQL is not installed.
    bool Start(Engine engine, const QStringList &extraArguments, QString &error, bool &skipped);
    void Stop();
    // Ends the server's process at once (SIGKILL); the database stays.
    void Kill() { FServer.Kill(); }
    // Serves the same database again, on a new port.
    bool Restart(const QStringList &extraArguments, QString &error);

    quint16 Port() const { return FPort; }
    QString DbSpec() const { return FDbSpec; }
    // Runs statements on the database as its owner, past the server: what an administrator's
    // own tools do. False with `error` at the first that fails.
    bool RunSql(const QStringList &statements, QString &error);
    // The first value of the first row of `sql`, read as the database's owner (past the
    // session's rights); "error: ..." when it fails.
    QString OwnerValue(const QString &sql);
    // PostgreSQL: the database's name in the shared cluster; empty on SQLite.
    QString PgDatabase() const { return FPgDatabase; }
    QString Output() const { return FServer.Output(); }

private:
    QTemporaryDir FDir;
    ServerRun FServer;
    QString FDbSpec;
    QString FPgDatabase; // PostgreSQL: the database's name in the shared cluster
    quint16 FPort = 0;
};

// Runs kferrox-appserver to completion (init, seed); false with its output.
bool RunAppServerTool(const QStringList &arguments, QString &output);

// A fixture parameterised by engine, with one server running and a client logged in as MGOMEZ.
class AppServerTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;
    WireClient NewClient() const { return WireClient(FServer.Port()); }

    AppServerInstance FServer;
    std::unique_ptr<WireClient> FClient;
    virtual QStringList ExtraArguments() const { return {}; }
};

} // namespace kferrox::test
