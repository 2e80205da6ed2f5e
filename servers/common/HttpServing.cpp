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
        {u"port"_s, u"Puerto TCP donde escucha (por omisión %1)."_s.arg(defaultPort), u"puerto"_s},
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
    options.port = commandLine.Port(u"port"_s, defaultPort);
    return options;
}

ListenOptions ReadListenOptions(const cli::CommandLine &commandLine, quint16 defaultPort)
{
    ListenOptions options = ReadAddressOptions(commandLine, defaultPort);
    options.threads = int(commandLine.Integer(u"threads"_s, 1, 256, options.threads));
    return options;
}

void BlockStopSignals()
{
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

void ConfigureServer(HttpServer &server, const ListenOptions &options)
{
    UseServerSocketDefaults(server);
    server.SetWorkers(options.threads);
    server.set_payload_max_length(size_t(512) * 1024 * 1024);
}

int ServeUntilStopped(HttpServer &server, const ListenOptions &options, const RequestLog &log,
                      const QString &banner)
{
    if (!server.bind_to_port(options.host.toStdString(), options.port)) {
        log.Warning(u"no se puede escuchar en %1:%2: el puerto está ocupado o la dirección no es de este "
                    u"equipo. Elija otro con --port o --listen."_s.arg(options.host)
                        .arg(options.port));
        return 1;
    }
    server.WidenBacklog();
    log.Info(u"%1, escuchando en http://%2:%3"_s.arg(banner, options.host).arg(options.port));

    std::atomic<bool> finished{false};
    std::thread waiter([&] {
        const sigset_t set = StopSignals();
        int signal = 0;
        sigwait(&set, &signal);
        if (!finished) {
            log.Info(u"deteniéndose (señal %1)"_s.arg(signal));
            server.stop();
        }
    });
    server.listen_after_bind();
    finished = true;
    // Wakes the waiter when the server ended by itself; a signal it already took is harmless.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    log.Info(u"detenido"_s);
    return 0;
}

qint64 NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double MillisecondsSince(qint64 startNanoseconds)
{
    return double(NowNanoseconds() - startNanoseconds) / 1e6;
}

} // namespace kferrox::servers
