// kferrox-appserver: the application server the module talks to (providers and late-bound
// methods over SQLite or PostgreSQL), and with --bridge the local bridge in front of it.
// See docs/appserver-protocol.md and docs/appserver.md.

#include "core/Errors.h"
#include "servers/appserver/AppServerHandler.h"
#include "servers/appserver/Bridge.h"
#include "servers/appserver/HttpRoutes.h"
#include "servers/appserver/PasswordTool.h"
#include "servers/appserver/SchemaInstaller.h"
#include "servers/common/HttpServing.h"
#include "servers/common/RequestLog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <httplib.h>

#include <cstdio>

using namespace kferrox;
using namespace kferrox::appserver;
using namespace Qt::StringLiterals;

namespace {

constexpr quint16 kServerPort = 8710;
constexpr quint16 kBridgePort = 8711;

int Fail(const QString &message)
{
    std::fprintf(stderr, "kferrox-appserver: %s\n", message.toLocal8Bit().constData());
    return 1;
}

void AddOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        u"The KFerrox application server: the module's providers and late-bound methods over an SQLite file "
        "or a PostgreSQL database. With --bridge, the local bridge that forwards to the server Set_Appserver "
        "names."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({u"db"_s, u"SQLite file (created if absent) or postgresql://user@host[:port]/dbname."_s,
                      u"file-or-url"_s});
    parser.addOption({u"db-password-file"_s,
                      u"File whose first line is the PostgreSQL password (else PGPASSWORD)."_s, u"file"_s});
    parser.addOption(
        {u"init-db"_s, u"Create the tables that do not exist yet, then stop (unless --serve)."_s});
    parser.addOption({u"seed"_s,
                      u"Load a data set into an empty database, then stop (unless --serve): demo."_s,
                      u"name"_s});
    parser.addOption({u"serve"_s, u"With --init-db or --seed: serve afterwards."_s});
    parser.addOption(
        {u"set-password"_s, u"Set a user's password, read from standard input, then stop."_s, u"user"_s});
    parser.addOption(
        {u"require-launch-marker"_s, u"ProgramLogin answers 2: programs must be started from the menu."_s});
    parser.addOption({u"date-format"_s, u"The sessions' short date format (default dd/mm/yyyy)."_s,
                      u"pattern"_s, u"dd/mm/yyyy"_s});
    parser.addOption({u"worker-threads"_s,
                      u"Worker threads a program may use, as the login reports (default 4)."_s, u"count"_s,
                      u"4"_s});
    parser.addOption({u"trace"_s, u"Report trace mode to the programs."_s});
    parser.addOption({u"session-idle-minutes"_s,
                      u"Minutes without calls after which a session ends (default 480)."_s, u"minutes"_s,
                      u"480"_s});
    parser.addOption({u"bridge"_s, u"Run as the local bridge (default port 8711)."_s});
    parser.addOption({u"target-port"_s,
                      u"Bridge: port of the application server (default: the server registry, "
                      "else 8710)."_s,
                      u"port"_s});
    parser.addOption({u"registry"_s,
                      u"Bridge: the server registry file (default $ZELNOR_HOME/servers.ini)."_s, u"file"_s});
    servers::AddListenOptions(parser, kServerPort);
}

int RunBridge(const QCommandLineParser &parser)
{
    servers::ListenOptions listen;
    QString error;
    if (!servers::ReadListenOptions(parser, kBridgePort, listen, error))
        return Fail(error);
    int targetPort = kServerPort;
    if (parser.isSet(u"target-port"_s)) {
        bool ok = false;
        targetPort = parser.value(u"target-port"_s).toInt(&ok);
        if (!ok || targetPort < 1 || targetPort > 65535)
            return Fail(u"--target-port: give a TCP port (1 to 65535)"_s);
    } else if (const int port = RegistryPort(parser.isSet(u"registry"_s) ? parser.value(u"registry"_s)
                                                                         : DefaultRegistryFile())) {
        targetPort = port;
    }
    const servers::RequestLog log(u"kferrox-bridge"_s);
    Bridge bridge(targetPort);
    httplib::Server server;
    servers::ConfigureServer(server, listen);
    InstallWireRoutes(
        server, [&bridge](const QString &path, const QByteArray &body) { return bridge.Handle(path, body); },
        log);
    return servers::ServeUntilStopped(
        server, listen, log,
        u"kferrox-appserver %1 bridge to port %2"_s.arg(QCoreApplication::applicationVersion())
            .arg(targetPort));
}

bool ReadSettings(const QCommandLineParser &parser, ServerSettings &settings, QString &error)
{
    bool ok = false;
    settings.requireLaunchMarker = parser.isSet(u"require-launch-marker"_s);
    settings.trace = parser.isSet(u"trace"_s);
    settings.dateFormat = parser.value(u"date-format"_s);
    settings.workerThreads = parser.value(u"worker-threads"_s).toInt(&ok);
    if (!ok || settings.workerThreads < 1 || settings.workerThreads > 32767) {
        error = u"--worker-threads: give a number from 1 to 32767"_s;
        return false;
    }
    const int idle = parser.value(u"session-idle-minutes"_s).toInt(&ok);
    if (!ok || idle < 1) {
        error = u"--session-idle-minutes: give a number of minutes, 1 or more"_s;
        return false;
    }
    settings.sessionIdleLimit = std::chrono::minutes(idle);
    settings.version = QCoreApplication::applicationVersion();
    settings.serverDate =
        QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toString(u"dd/MM/yyyy hh:mm:ss"_s);
    return true;
}

int RunServer(const QCommandLineParser &parser)
{
    if (!parser.isSet(u"db"_s))
        return Fail(u"--db FILE or --db postgresql://user@host[:port]/dbname is required (see --help)"_s);
    servers::ListenOptions listen;
    ServerSettings settings;
    QString error;
    if (!servers::ReadListenOptions(parser, kServerPort, listen, error) ||
        !ReadSettings(parser, settings, error))
        return Fail(error);
    if (parser.isSet(u"seed"_s) && parser.value(u"seed"_s) != u"demo"_s)
        return Fail(u"--seed: the only data set is \"demo\""_s);

    const servers::RequestLog log(u"kferrox-appserver"_s);
    Database database(DatabaseConfig::Parse(parser.value(u"db"_s), parser.value(u"db-password-file"_s)));

    if (parser.isSet(u"set-password"_s))
        return SetPasswordFromInput(database, parser.value(u"set-password"_s)) ? 0 : 1;
    const bool setup = parser.isSet(u"init-db"_s) || parser.isSet(u"seed"_s);
    if (parser.isSet(u"init-db"_s)) {
        for (const QString &warning : SchemaInstaller::Install(database))
            log.Warning(warning);
        log.Info(u"tables ready in "_s + database.Config().Describe());
    }
    if (parser.isSet(u"seed"_s)) {
        SchemaInstaller::SeedDemo(database);
        log.Info(u"demo data loaded into "_s + database.Config().Describe());
    }
    if (setup && !parser.isSet(u"serve"_s))
        return 0;

    QSqlDatabase db = database.Connection();
    SchemaCatalog catalog = SchemaCatalog::Load(db, database.Engine() == SqlEngine::PostgreSQL);
    if (!catalog.HasTable(u"GN_USUAR"_s))
        return Fail(u"%1 has no tables yet; create them with --init-db (and --seed demo for the demo)"_s.arg(
            database.Config().Describe()));
    const QString roles = database.DetectRoles();
    if (!roles.isEmpty())
        log.Warning(roles);

    AppServerHandler handler(database, std::move(catalog), settings);
    httplib::Server server;
    servers::ConfigureServer(server, listen);
    InstallWireRoutes(
        server,
        [&handler](const QString &path, const QByteArray &body) { return handler.Handle(path, body); }, log);
    return servers::ServeUntilStopped(
        server, listen, log,
        u"kferrox-appserver %1 on %2"_s.arg(settings.version, database.Config().Describe()));
}

} // namespace

int main(int argc, char **argv)
{
    servers::BlockStopSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"kferrox-appserver"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(KFERROX_VERSION));
    QCommandLineParser parser;
    AddOptions(parser);
    parser.process(app);
    try {
        return parser.isSet(u"bridge"_s) ? RunBridge(parser) : RunServer(parser);
    } catch (const Exception &e) {
        return Fail(e.Message());
    } catch (const std::exception &e) {
        return Fail(QString::fromLocal8Bit(e.what()));
    }
}
