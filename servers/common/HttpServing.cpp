#include "servers/common/HttpServing.h"

#include "servers/common/RequestLog.h"

#include <QCommandLineParser>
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

void AddListenOptions(QCommandLineParser &parser, quint16 defaultPort)
{
    parser.addOption({u"listen"_s, u"Address to listen on (default 127.0.0.1, this machine only)."_s,
                      u"address"_s, u"127.0.0.1"_s});
    parser.addOption({u"port"_s, u"TCP port to listen on (default %1)."_s.arg(defaultPort), u"port"_s,
                      QString::number(defaultPort)});
    parser.addOption({u"threads"_s, u"Worker threads serving requests (default 16)."_s, u"count"_s, u"16"_s});
}

bool ReadListenOptions(const QCommandLineParser &parser, quint16 defaultPort, ListenOptions &options,
                       QString &error)
{
    options.host = parser.value(u"listen"_s).trimmed();
    if (QHostAddress(options.host).isNull() && options.host != u"localhost"_s) {
        error = u"--listen: \"%1\" is not an IP address"_s.arg(options.host);
        return false;
    }
    bool ok = false;
    const uint port = parser.isSet(u"port"_s) ? parser.value(u"port"_s).toUInt(&ok) : defaultPort;
    if ((parser.isSet(u"port"_s) && !ok) || port == 0 || port > 65535) {
        error = u"--port: \"%1\" is not a TCP port (1 to 65535)"_s.arg(parser.value(u"port"_s));
        return false;
    }
    options.port = quint16(port);
    const int threads = parser.value(u"threads"_s).toInt(&ok);
    if (!ok || threads < 1 || threads > 256) {
        error = u"--threads: give a number from 1 to 256"_s;
        return false;
    }
    options.threads = threads;
    return true;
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

void ConfigureServer(httplib::Server &server, const ListenOptions &options)
{
    UseServerSocketDefaults(server);
    const size_t threads = size_t(options.threads);
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_payload_max_length(size_t(512) * 1024 * 1024);
    server.set_read_timeout(120, 0);
    server.set_write_timeout(120, 0);
    server.set_keep_alive_timeout(30);
}

int ServeUntilStopped(httplib::Server &server, const ListenOptions &options, const RequestLog &log,
                      const QString &banner)
{
    if (!server.bind_to_port(options.host.toStdString(), options.port)) {
        log.Warning(u"cannot listen on %1:%2 (in use, or not an address of this machine)"_s.arg(options.host)
                        .arg(options.port));
        return 2;
    }
    log.Info(u"%1, listening on http://%2:%3"_s.arg(banner, options.host).arg(options.port));

    std::atomic<bool> finished{false};
    std::thread waiter([&] {
        const sigset_t set = StopSignals();
        int signal = 0;
        sigwait(&set, &signal);
        if (!finished) {
            log.Info(u"stopping (signal %1)"_s.arg(signal));
            server.stop();
        }
    });
    server.listen_after_bind();
    finished = true;
    // Wakes the waiter when the server ended by itself; a signal it already took is harmless.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    log.Info(u"stopped"_s);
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
