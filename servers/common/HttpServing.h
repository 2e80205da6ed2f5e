#pragma once
// Serving a reference server's HTTP endpoints: where it listens (loopback unless told
// otherwise), its thread pool, and running until SIGINT or SIGTERM asks it to stop.

#include <QString>

#include <functional>

namespace kferrox::cli {
class CommandLine;
}

namespace httplib {
class Server;
}

namespace kferrox::servers {

class HttpServer;
class RequestLog;

struct ListenOptions {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    int threads = 16;
};

// Adds --listen and --port to `commandLine`.
void AddAddressOptions(cli::CommandLine &commandLine, quint16 defaultPort);
// Adds --listen, --port and --threads.
void AddListenOptions(cli::CommandLine &commandLine, quint16 defaultPort);
// Read them back; raise cli::EUsageError naming the option with a bad value.
ListenOptions ReadAddressOptions(const cli::CommandLine &commandLine, quint16 defaultPort);
ListenOptions ReadListenOptions(const cli::CommandLine &commandLine, quint16 defaultPort);

// Call first thing in main(), before any thread starts: SIGINT and SIGTERM are then taken by
// the server's stop handling instead of ending the process in the middle of a request.
void BlockStopSignals();

// Socket settings every reference server uses. httplib's default options also set SO_REUSEPORT,
// which lets a second server share a busy port silently: we bind with SO_REUSEADDR only, so a
// taken port is an error. Small answers go out at once (TCP_NODELAY) instead of waiting for the
// client's delayed acknowledgement, which otherwise costs every call tens of milliseconds.
void UseServerSocketDefaults(httplib::Server &server);

// options.threads workers and a body limit for `server`.
void ConfigureServer(HttpServer &server, const ListenOptions &options);

// Binds and serves until SIGINT or SIGTERM. Returns the process exit code (1 when the address
// cannot be bound).
int ServeUntilStopped(HttpServer &server, const ListenOptions &options, const RequestLog &log,
                      const QString &banner);

// The time since `start`, in milliseconds, for the request log.
double MillisecondsSince(qint64 startNanoseconds);
qint64 NowNanoseconds();

} // namespace kferrox::servers
