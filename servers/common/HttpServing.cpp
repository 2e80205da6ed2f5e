#include "servers/common/HttpServing.h"

#include "core/CommandLine.h"
#include "servers/common/HttpServer.h"
#include "servers/common/RequestLog.h"

#include <QHostAddress>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <limits>
#include <pthread.h>
#include <thread>

namespace kferrox::servers {

using namespace Qt::StringLiterals;

namespace {

// Blocking and waiting must use the same set: a signal that was waited for but not blocked could
// still end the process.
sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void AddAddressOptions(cli::CommandLine &commandLine, quint16 defaultPort)
{
    commandLine.AddOptions({
        {u"listen"_s,
         u"Dirección IP donde escucha (por omisión 127.0.0.1, solo este equipo; 0.0.0.0 para todas)."_s,
         u"direccion"_s},
        {u"port"_s,
         u"Puerto TCP donde escucha (por omisión %1; 0: uno libre, que anuncia la línea «escuchando en»)."_s
             .arg(defaultPort),
         u"puerto"_s},
        {u"tls-cert"_s,
         u"Atiende HTTPS con este certificado (PEM; después, los intermedios). Va con --tls-key."_s,
         u"archivo"_s},
        {u"tls-key"_s, u"La clave privada del certificado de --tls-cert (PEM, sin contraseña)."_s,
         u"archivo"_s},
        {u"tls-client-ca"_s,
         u"Con --tls-cert: solo atiende a clientes con un certificado firmado por esta autoridad (PEM)."_s,
         u"archivo"_s},
        {u"insecure"_s,
         u"Permite escuchar más allá de este equipo sin TLS (por ejemplo, detrás de un proxy TLS)."_s},
    });
}

void AddListenOptions(cli::CommandLine &commandLine, quint16 defaultPort)
{
    AddAddressOptions(commandLine, defaultPort);
    commandLine.AddOption(
        {u"threads"_s, u"Hilos que atienden las peticiones, de 1 a 256 (por omisión 16)."_s, u"n"_s});
}

ListenOptions ReadAddressOptions(const cli::CommandLine &commandLine, quint16 defaultPort)
{
    ListenOptions options;
    if (commandLine.IsSet(u"listen"_s)) {
        options.host = commandLine.Value(u"listen"_s).trimmed();
        if (QHostAddress(options.host).isNull() && options.host != u"localhost"_s)
            cli::CommandLine::Refuse(
                u"--listen espera una dirección IP, como 127.0.0.1, 0.0.0.0 o ::1, y recibió «%1»"_s.arg(
                    options.host));
    }
    // 0 lets the system pick a free port, which the start-up line names: whoever starts the
    // server then never races another program for a port it probed.
    options.port = quint16(commandLine.Integer(u"port"_s, 0, 65535, defaultPort));
    options.tls.Certificate = commandLine.Value(u"tls-cert"_s).trimmed();
    options.tls.Key = commandLine.Value(u"tls-key"_s).trimmed();
    options.tls.ClientCa = commandLine.Value(u"tls-client-ca"_s).trimmed();
    options.insecure = commandLine.IsSet(u"insecure"_s);
    if (options.tls.Certificate.isEmpty() != options.tls.Key.isEmpty())
        cli::CommandLine::Refuse(u"--tls-cert y --tls-key van juntas: el certificado y su clave privada"_s);
    if (!options.tls.ClientCa.isEmpty() && !options.tls.Enabled())
        cli::CommandLine::Refuse(u"--tls-client-ca pide certificados a los clientes por TLS: dé también "
                                 u"--tls-cert y --tls-key"_s);
    if (!options.tls.Enabled() && !options.insecure && !IsLoopbackAddress(options.host))
        cli::CommandLine::Refuse(
            u"--listen %1 abre el servidor a otros equipos sin cifrar: dé --tls-cert y --tls-key para "
            u"atender HTTPS, o --insecure si la red es de confianza (por ejemplo, detrás de un proxy TLS)"_s
                .arg(options.host));
    return options;
}

bool IsLoopbackAddress(const QString &host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    // Nothing is resolved here either: text that is not an address gives a null QHostAddress and
    // counts as not loopback, the stricter answer.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString SchemeOf(const ListenOptions &options)
{
    return options.tls.Enabled() ? u"https"_s : u"http"_s;
}

ListenOptions ReadListenOptions(const cli::CommandLine &commandLine, quint16 defaultPort)
{
    ListenOptions options = ReadAddressOptions(commandLine, defaultPort);
    // The default of 16 comes from ListenOptions itself, and the range of 1 to 256 makes the cast
    // to int lossless.
    options.threads = int(commandLine.Integer(u"threads"_s, 1, 256, options.threads));
    return options;
}

void BlockStopSignals()
{
    // Threads inherit the mask of the thread that creates them, so blocking here first covers them
    // all. A blocked signal stays pending until the sigwait in ServeUntilStopped takes it, even
    // one sent during startup.
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void UseServerSocketDefaults(httplib::Server &server)
{
    server.set_tcp_nodelay(true);
    // A kept-alive connection serves as many requests as its client sends: closing it after a
    // handful makes every client reconnect mid-run.
    server.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
    server.set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
}

// Must run before listening, when the worker count is read. The body limit is 536870912 bytes;
// BeforeRouting answers 413 to a declared length above it.
void ConfigureServer(HttpServer &server, const ListenOptions &options)
{
    UseServerSocketDefaults(server);
    server.SetWorkers(options.threads);
    server.set_payload_max_length(size_t(512) * 1024 * 1024);
}

bool ListenUntilStopped(HttpServer &server, const ListenOptions &options, const RequestLog &log,
                        const std::atomic<bool> &stopRequested)
{
    // httplib ends its accept loop, closing the listening socket, on any accept() error but
    // EMFILE, EINTR and EAGAIN, and a loaded machine does give ECONNABORTED, ENOBUFS, ENFILE or a
    // pending network error now and then. The server listens again on the same address.
    while (!server.listen_after_bind() && !stopRequested) {
        log.Warning(u"la espera de conexiones en %1:%2 se interrumpió por un error del sistema; "
                    u"vuelve a escuchar"_s.arg(options.host)
                        .arg(options.port));
        // Keeps a lasting error from turning this loop into a busy one: at most about fifty
        // attempts a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A stop during the pause ends the loop as a normal stop, with true, instead of binding
        // the port again.
        if (stopRequested)
            break;
        // Port 0 let the system choose, so binding again would land on another port that no client
        // knows; that case gives up.
        if (options.port == 0 || !server.bind_to_port(options.host.toStdString(), options.port)) {
            log.Warning(u"no se puede volver a escuchar en %1:%2"_s.arg(options.host).arg(options.port));
            return false;
        }
        // The new socket starts with httplib's short backlog, so it is widened again.
        server.WidenBacklog();
    }
    return true;
}

void StopListening(HttpServer &server, std::atomic<bool> &stopRequested, const std::atomic<bool> &finished)
{
    // Set before the first stop(): once its accept loop ends, ListenUntilStopped reads this flag
    // to tell a stop from an error.
    stopRequested = true;
    // Asked again until the loop has ended: a stop that falls while the server is between two
    // listens finds nothing running and would be lost.
    while (!finished) {
        server.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

quint16 BindServer(HttpServer &server, const ListenOptions &options, const RequestLog &log)
{
    if (options.tls.Enabled()) {
        server.SetTls(TlsContext::Load(options.tls));
        server.SetTlsRefusalLog([&log](const QString &peer, const QString &reason) {
            log.Warning(u"conexión TLS rechazada de %1: %2"_s.arg(peer, reason));
        });
    }
    quint16 bound = 0;
    if (options.port == 0) {
        const int port = server.bind_to_any_port(options.host.toStdString());
        bound = port > 0 ? quint16(port) : 0;
    } else if (server.bind_to_port(options.host.toStdString(), options.port)) {
        bound = options.port;
    }
    if (bound == 0) {
        log.Warning(u"no se puede escuchar en %1:%2: el puerto está ocupado o la dirección no es de este "
                    u"equipo. Elija otro con --port o --listen."_s.arg(options.host)
                        .arg(options.port));
        return 0;
    }
    server.WidenBacklog();
    return bound;
}

int ServeUntilStopped(HttpServer &server, const ListenOptions &options, const RequestLog &log,
                      const QString &banner)
{
    const quint16 port = BindServer(server, options, log);
    return port == 0 ? 1 : ServeBoundUntilStopped(server, options, port, log, banner);
}

int ServeBoundUntilStopped(HttpServer &server, const ListenOptions &options, quint16 port,
                           const RequestLog &log, const QString &banner)
{
    ListenOptions bound = options;
    bound.port = port;
    const QString host = options.host.contains(u':') ? u'[' + options.host + u']' : options.host;
    log.Info(u"%1, escuchando en %2://%3:%4"_s.arg(banner, SchemeOf(options), host).arg(bound.port));
    if (!options.tls.ClientCa.isEmpty())
        log.Info(u"solo atiende a clientes con un certificado de la autoridad "_s + options.tls.ClientCa);
    if (!options.tls.Enabled() && !IsLoopbackAddress(options.host))
        log.Warning(
            u"atiende sin cifrar en %1 (--insecure): las contraseñas y los datos viajan en claro"_s.arg(
                options.host));

    std::atomic<bool> finished{false};
    std::atomic<bool> stopRequested{false};
    std::thread waiter([&] {
        const sigset_t set = StopSignals();
        int signal = 0;
        sigwait(&set, &signal);
        if (!finished) {
            log.Info(u"deteniéndose (señal %1)"_s.arg(signal));
            StopListening(server, stopRequested, finished);
        }
    });
    // A port the system picked is the one listened on again after an accept() error.
    const bool served = ListenUntilStopped(server, bound, log, stopRequested);
    finished = true;
    // Wakes the waiter when the server ended by itself; a signal it already took is harmless.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    log.Info(u"detenido"_s);
    return served ? 0 : 1;
}

qint64 NowNanoseconds()
{
    // A steady clock does not jump when the system time is set. Its values mean nothing as dates,
    // only as differences.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double MillisecondsSince(qint64 startNanoseconds)
{
    // 2500000 nanoseconds give 2.5 milliseconds.
    return double(NowNanoseconds() - startNanoseconds) / 1e6;
}

} // namespace kferrox::servers
