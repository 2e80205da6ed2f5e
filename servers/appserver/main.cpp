// kferrox-appserver: the application server the module talks to (providers and late-bound
// methods over SQLite or PostgreSQL), and with --bridge the local bridge in front of it.
// See docs/appserver-protocol.md and docs/appserver.md.

#include "core/CommandLine.h"
#include "core/Errors.h"
#include "servers/appserver/AppServerHandler.h"
#include "servers/appserver/Bridge.h"
#include "servers/appserver/HttpRoutes.h"
#include "servers/appserver/PasswordTool.h"
#include "servers/appserver/SchemaInstaller.h"
#include "servers/appserver/ServerStatus.h"
#include "servers/appserver/ServiceTool.h"
#include "servers/appserver/StatementDeadline.h"
#include "servers/common/HttpServer.h"
#include "servers/common/HttpServing.h"
#include "servers/common/RequestLog.h"
#include "servers/common/TrustedProxies.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <httplib.h>

#include <optional>

#include <pwd.h>
#include <unistd.h>

using namespace kferrox;
using namespace kferrox::appserver;
using namespace Qt::StringLiterals;

namespace {

const QString kProgram = u"kferrox-appserver"_s;
// Also the port the bridge forwards to when neither its option nor the registry gives one.
constexpr quint16 kServerPort = 8710;
// Different from the server's, so that both can listen on one machine with their defaults.
constexpr quint16 kBridgePort = 8711;

void AddOptions(cli::CommandLine &commandLine)
{
    commandLine.AddOptions({
        {u"db"_s, u"Archivo SQLite (se crea si no existe) o postgresql://usuario@equipo[:puerto]/base."_s,
         u"archivo-o-url"_s},
        {u"db-password-file"_s,
         u"Archivo cuya primera línea es la contraseña de PostgreSQL (si no, PGPASSWORD)."_s, u"archivo"_s},
        {u"init-db"_s, u"Crea las tablas que aún no existan y termina (salvo con --serve)."_s},
        {u"seed"_s, u"Carga un juego de datos en una base vacía y termina (salvo con --serve): demo."_s,
         u"nombre"_s},
        {u"serve"_s, u"Con --init-db o --seed: atiende peticiones después."_s},
        {u"set-password"_s,
         u"Cambia la contraseña de un usuario, leída de la entrada estándar (al menos %1 caracteres, "
         u"distinta del código del usuario), y termina."_s.arg(appserver::kMinimumPasswordLength),
         u"usuario"_s},
        {u"set-service"_s,
         u"Apunta la empresa de --empresa (o todas) a otro servicio y termina: TIPO es M (almacén de "
         u"documentos) o EML (traducción); la dirección va como argumento (--set-service M URL)."_s,
         u"tipo"_s},
        {u"empresa"_s, u"Con --set-service: la empresa (por omisión todas)."_s, u"n"_s},
        {u"require-launch-marker"_s,
         u"ProgramLogin responde 2: los programas deben abrirse desde el menú."_s},
        {u"date-format"_s, u"Formato corto de fecha de las sesiones (por omisión dd/mm/yyyy)."_s, u"patron"_s,
         u"dd/mm/yyyy"_s},
        {u"worker-threads"_s,
         u"Hilos que un programa puede usar, como lo informa el inicio de sesión (por omisión 4)."_s, u"n"_s},
        {u"trace"_s, u"Informa a los programas el modo de traza."_s},
        {u"session-idle-minutes"_s,
         u"Minutos sin llamadas tras los que termina una sesión (por omisión 480)."_s, u"minutos"_s},
        {u"docstore-ticket-key"_s,
         u"Firma con la clave de este archivo los tiquetes que pide un almacén de documentos iniciado con "
         u"--require-ticket (la misma clave en los dos; solo la cuenta del servicio la lee)."_s,
         u"archivo"_s},
        {u"statement-timeout"_s,
         u"Segundos que puede durar una sentencia de un programa antes de cancelarse, de 1 a 86400 (por "
         u"omisión 30)."_s,
         u"segundos"_s},
        {u"max-sessions"_s,
         u"Sesiones abiertas a la vez como mucho; un inicio de sesión más termina la que lleva más tiempo "
         u"sin "
         u"llamadas (por omisión 20000)."_s,
         u"n"_s},
        {u"lockout-seconds"_s,
         u"Segundos durante los que se rechazan los inicios de sesión de un usuario (o de una dirección) "
         u"tras demasiados intentos fallidos (por omisión 900)."_s,
         u"segundos"_s},
        {u"bridge"_s, u"Funciona como el puente local (puerto por omisión 8711)."_s},
        {u"target-port"_s,
         u"Puente: puerto del servidor de aplicaciones (por omisión el del registro de servidores, si "
         u"no 8710)."_s,
         u"puerto"_s},
        {u"target-scheme"_s,
         u"Puente: http o https, cómo llega al servidor de aplicaciones (por omisión Scheme del registro "
         u"de servidores, si no http); https verifica su certificado con [TLS] del registro."_s,
         u"esquema"_s},
        {u"registry"_s, u"Puente: el registro de servidores (por omisión $ZELNOR_HOME/servers.ini)."_s,
         u"archivo"_s},
        {u"allow-host"_s,
         u"Puente: un equipo más al que puede reenviar, además de este y de los del registro de servidores "
         u"(se puede repetir)."_s,
         u"equipo"_s},
    });
    servers::AddListenOptions(commandLine, kServerPort);
    servers::AddTrustedProxyOption(commandLine);
    AddBodyBudgetOptions(commandLine);
    commandLine.SetPositional(u"[URL]"_s, u"Con --set-service: la dirección del servicio."_s, 0, 1);
}

int RunBridge(const cli::CommandLine &commandLine)
{
    // The bridge serves the programs of its own machine: no proxy stands in front of it.
    if (commandLine.IsSet(u"trusted-proxy"_s))
        cli::CommandLine::Refuse(
            u"--trusted-proxy es del servidor de aplicaciones, no del puente (--bridge)"_s);
    const servers::ListenOptions listen = servers::ReadListenOptions(commandLine, kBridgePort);
    const QString registry =
        commandLine.IsSet(u"registry"_s) ? commandLine.Value(u"registry"_s) : DefaultRegistryFile();
    int targetPort = kServerPort;
    if (commandLine.IsSet(u"target-port"_s))
        targetPort = commandLine.Port(u"target-port"_s, kServerPort);
    else if (const int port = RegistryPort(registry))
        targetPort = port;
    BridgeTransport transport;
    const QString scheme =
        commandLine.Choice(u"target-scheme"_s, {u"http"_s, u"https"_s}, RegistryScheme(registry));
    if (scheme != u"http"_s && scheme != u"https"_s)
        throw Exception(
            u"El registro de servidores %1: Scheme «%2» de [KFerrox.KFerroxDmr] no es http ni https"_s.arg(
                registry, scheme));
    transport.https = scheme == u"https"_s;
    if (transport.https)
        transport.tls = ClientTls::Load(registry);
    QStringList allowedHosts = RegistryHosts(registry);
    for (const QString &value : commandLine.Values(u"allow-host"_s)) {
        if (value.trimmed().isEmpty())
            cli::CommandLine::Refuse(u"--allow-host: falta el nombre del equipo"_s);
        allowedHosts.append(value.trimmed());
    }
    const servers::RequestLog log(u"kferrox-bridge"_s);
    Bridge bridge(targetPort, allowedHosts, transport);
    servers::HttpServer server;
    servers::ConfigureServer(server, listen);
    server.SetConnectionClosed([&bridge](quint64 connection) { bridge.ConnectionClosed(connection); });
    ApplyBodyBudgetOptions(commandLine, server);
    InstallWireRoutes(
        server,
        [&bridge](const QString &path, RequestBody &body, const WirePeer &peer) {
            return bridge.Handle(path, body, peer);
        },
        log, servers::TrustedProxies());
    return servers::ServeUntilStopped(
        server, listen, log,
        u"kferrox-appserver %1, puente hacia el puerto %2 (%3)"_s.arg(cli::Version())
            .arg(targetPort)
            .arg(scheme));
}

ServerSettings ReadSettings(const cli::CommandLine &commandLine)
{
    ServerSettings settings;
    settings.requireLaunchMarker = commandLine.IsSet(u"require-launch-marker"_s);
    settings.trace = commandLine.IsSet(u"trace"_s);
    settings.dateFormat = commandLine.Value(u"date-format"_s);
    settings.workerThreads = int(commandLine.Integer(u"worker-threads"_s, 1, 32767, settings.workerThreads));
    settings.sessionIdleLimit = std::chrono::minutes(
        commandLine.Integer(u"session-idle-minutes"_s, 1, 60 * 24 * 365, settings.sessionIdleLimit.count()));
    settings.maxSessions = int(commandLine.Integer(u"max-sessions"_s, 1, 10000000, settings.maxSessions));
    settings.lockoutPeriod = std::chrono::seconds(
        commandLine.Integer(u"lockout-seconds"_s, 1, 60 * 60 * 24 * 365, settings.lockoutPeriod.count()));
    if (commandLine.IsSet(u"docstore-ticket-key"_s))
        settings.storeTicketKey = servers::StoreTicketKey::Load(commandLine.Value(u"docstore-ticket-key"_s),
                                                                u"--docstore-ticket-key"_s);
    SetStatementTimeoutMs(int(commandLine.Integer(u"statement-timeout"_s, 1, 86400, 30) * 1000));
    settings.version = cli::Version();
    settings.serverDate =
        QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toString(u"dd/MM/yyyy hh:mm:ss"_s);
    return settings;
}

// Who changes a row from the command line: the operator's account.
QString OperatorName()
{
    // getpwuid points into storage that a later call may overwrite, so the name is copied at once.
    // It gives null for a user id with no account entry, and then "ADMIN" stands in.
    const passwd *account = getpwuid(geteuid());
    return account ? QString::fromLocal8Bit(account->pw_name) : u"ADMIN"_s;
}

int RunServer(const cli::CommandLine &commandLine)
{
    if (!commandLine.IsSet(u"db"_s))
        cli::CommandLine::Refuse(
            u"Falta --db: un archivo SQLite o postgresql://usuario@equipo[:puerto]/base"_s);
    const bool setService = commandLine.IsSet(u"set-service"_s);
    if (setService != !commandLine.Positional().isEmpty())
        cli::CommandLine::Refuse(setService
                                     ? u"Falta la dirección: --set-service TIPO URL"_s
                                     : u"Argumento de más: %1"_s.arg(commandLine.Positional().value(0)));
    if (commandLine.IsSet(u"empresa"_s) && !setService)
        cli::CommandLine::Refuse(u"--empresa solo acompaña a --set-service"_s);
    const servers::ListenOptions listen = servers::ReadListenOptions(commandLine, kServerPort);
    const servers::TrustedProxies proxies = servers::ReadTrustedProxies(commandLine);
    ServerSettings settings = ReadSettings(commandLine);
    settings.serverThreads = listen.threads;
    const std::optional<int> empresa =
        commandLine.IsSet(u"empresa"_s)
            ? std::optional<int>(int(commandLine.Integer(u"empresa"_s, 0, 32767, 0)))
            : std::nullopt;
    if (commandLine.IsSet(u"seed"_s) && commandLine.Value(u"seed"_s) != u"demo"_s)
        cli::CommandLine::Refuse(u"--seed: el único juego de datos es «demo»"_s);

    const servers::RequestLog log(kProgram);
    Database database(
        DatabaseConfig::Parse(commandLine.Value(u"db"_s), commandLine.Value(u"db-password-file"_s)));

    if (commandLine.IsSet(u"set-password"_s)) {
        SetPasswordFromInput(database, commandLine.Value(u"set-password"_s));
        return cli::ExitOk;
    }
    if (setService) {
        for (const QString &line : SetService(database, commandLine.Value(u"set-service"_s),
                                              commandLine.Positional().constFirst(), empresa, OperatorName()))
            log.Info(line);
        return cli::ExitOk;
    }
    const bool setup = commandLine.IsSet(u"init-db"_s) || commandLine.IsSet(u"seed"_s);
    if (commandLine.IsSet(u"init-db"_s)) {
        for (const QString &warning : SchemaInstaller::Install(database))
            log.Warning(warning);
        log.Info(u"tablas listas en "_s + database.Config().Describe());
    }
    if (commandLine.IsSet(u"seed"_s)) {
        SchemaInstaller::SeedDemo(database);
        log.Info(u"datos de demostración cargados en "_s + database.Config().Describe());
    }
    if (setup && !commandLine.IsSet(u"serve"_s))
        return cli::ExitOk;

    SchemaInstaller::Upgrade(database);
    QSqlDatabase db = database.Connection();
    SchemaCatalog catalog = SchemaCatalog::Load(db, database.Engine() == SqlEngine::PostgreSQL);
    if (!catalog.HasTable(u"GN_USUAR"_s))
        throw Exception(
            u"%1 aún no tiene tablas; créelas con --init-db (y --seed demo para la demostración)"_s.arg(
                database.Config().Describe()));
    if (!catalog.HasTable(kLoginFailuresTable))
        throw Exception(
            u"%1 no tiene la tabla %2 de los intentos de inicio de sesión; créela con --init-db"_s.arg(
                database.Config().Describe(), kLoginFailuresTable));
    if (database.Engine() == SqlEngine::PostgreSQL && !catalog.HasTable(kSessionsTable))
        throw Exception(
            u"%1 no tiene la tabla %2 de las sesiones, que comparten los servidores de la base; créela con "
            u"--init-db"_s.arg(database.Config().Describe(), kSessionsTable));
    // Without the session roles PostgreSQL could not hold the sessions to their rights.
    const QString roles = database.DetectRoles();
    if (!roles.isEmpty())
        throw Exception(roles);

    AppServerHandler handler(database, std::move(catalog), settings);
    servers::HttpServer server;
    servers::ConfigureServer(server, listen);
    server.SetTrustedProxies(proxies);
    ApplyBodyBudgetOptions(commandLine, server);
    InstallWireRoutes(
        server,
        [&handler](const QString &path, RequestBody &body, const WirePeer &peer) {
            return handler.Handle(path, body, peer);
        },
        log, proxies);
    ServerStatus status(database, log);
    InstallStatusRoute(server, status);
    return servers::ServeUntilStopped(
        server, listen, log,
        u"kferrox-appserver %1 sobre %2"_s.arg(settings.version, database.Config().Describe()));
}

} // namespace

int main(int argc, char **argv)
{
    // Must stay first: a thread inherits the signal mask of the one that starts it, so threads
    // started before this call would not have the signals blocked.
    servers::BlockStopSignals();
    cli::CommandLine commandLine(
        kProgram,
        u"El servidor de aplicaciones de KFerrox: los proveedores y los métodos del módulo sobre un "
        u"archivo SQLite o una base PostgreSQL. Con --bridge, el puente local que reenvía al servidor "
        u"que nombra Set_Appserver. Véase docs/operations.md."_s);
    AddOptions(commandLine);
    // Copied before QCoreApplication exists, because that takes argc by reference and may remove
    // arguments it recognises as its own.
    const QStringList arguments = cli::ArgumentsOf(argc, argv);
    // The application object lives only inside this callback, so the option set-up above must do
    // without one, while both modes can rely on it to the end of their run.
    return cli::Run(commandLine, arguments, [&] {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(kProgram);
        QCoreApplication::setApplicationVersion(cli::Version());
        return commandLine.IsSet(u"bridge"_s) ? RunBridge(commandLine) : RunServer(commandLine);
    });
}
