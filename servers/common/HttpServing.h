#pragma once
// Serving a reference server's HTTP endpoints: where it listens (loopback unless told
// otherwise), HTTPS when given a certificate, its thread pool, and running until SIGINT or
// SIGTERM asks it to stop. Beyond loopback a server speaks TLS unless told --insecure.

#include "servers/common/TlsContext.h"

#include <QString>

#include <atomic>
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
    TlsFiles tls;          // HTTPS when it names a certificate
    bool insecure = false; // plain HTTP beyond loopback, on purpose
};

// Adds --listen, --port, --tls-cert, --tls-key, --tls-client-ca and --insecure to `commandLine`.
void AddAddressOptions(cli::CommandLine &commandLine, quint16 defaultPort);
// Adds those and --threads.
void AddListenOptions(cli::CommandLine &commandLine, quint16 defaultPort);
// Read them back; raise cli::EUsageError naming the option with a bad value, and refuse an
// address beyond loopback without TLS unless --insecure is given.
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

// True for 127.0.0.0/8, ::1 and "localhost": addresses no other machine reaches.
bool IsLoopbackAddress(const QString &host);

// "http" or "https", as `options` serve.
QString SchemeOf(const ListenOptions &options);

// Serves the bound `server` until stopRequested is set and the server stopped (StopListening);
// an accept() error that ends httplib's loop makes it listen again on the same address. False
// when that address cannot be bound again.
bool ListenUntilStopped(HttpServer &server, const ListenOptions &options, const RequestLog &log,
                        const std::atomic<bool> &stopRequested);
// Sets stopRequested and stops `server` until `finished` (set when ListenUntilStopped returned).
void StopListening(HttpServer &server, std::atomic<bool> &stopRequested, const std::atomic<bool> &finished);

// Binds and serves until SIGINT or SIGTERM. Returns the process exit code (1 when the address
// cannot be bound). Raises Exception when the TLS files cannot be used.
int ServeUntilStopped(HttpServer &server, const ListenOptions &options, const RequestLog &log,
                      const QString &banner);
// The two halves, for a server that must know its port before it serves (one that names its own
// address in what it answers, also with --port 0). BindServer gives the port bound, 0 (logged)
// when the address cannot be bound; ServeBoundUntilStopped writes the start-up line and serves.
quint16 BindServer(HttpServer &server, const ListenOptions &options, const RequestLog &log);
int ServeBoundUntilStopped(HttpServer &server, const ListenOptions &options, quint16 port,
                           const RequestLog &log, const QString &banner);

// The time since `start`, in milliseconds, for the request log.
double MillisecondsSince(qint64 startNanoseconds);
qint64 NowNanoseconds();

} // namespace kferrox::servers
