#pragma once
// Binds the wire protocol's three POST endpoints (and any other POST path, answered as
// unknown) of an httplib server to a handler, logging every request. The handler learns the
// connection's peer from the socket; X-Forwarded-For names the client only on a connection from
// one of `proxies` (TrustedProxies).

#include "servers/appserver/AppServerHandler.h"
#include "servers/appserver/RequestBody.h"

#include <functional>

namespace httplib {
class Server;
}

namespace kferrox::cli {
class CommandLine;
}

namespace kferrox::servers {
class HttpServer;
class RequestLog;
class TrustedProxies;
} // namespace kferrox::servers

namespace kferrox::appserver {

// The handler may empty `body` as it parses it.
using WireHandler = std::function<WireResponse(const QString &path, RequestBody &body, const WirePeer &peer)>;

void InstallWireRoutes(httplib::Server &server, WireHandler handler, const servers::RequestLog &log,
                       const servers::TrustedProxies &proxies);

class ServerStatus;
// GET /status, without a session. Its calls are not logged: a load balancer checks several
// times a second; the log gets the changes of the verdict instead (ServerStatus).
void InstallStatusRoute(httplib::Server &server, ServerStatus &status);

// --body-budget-mib and --body-wait-seconds: how many bytes of large request bodies are served
// at once (a request costs a few times its body while parsed), and how long one waits for room.
void AddBodyBudgetOptions(cli::CommandLine &commandLine);
void ApplyBodyBudgetOptions(const cli::CommandLine &commandLine, servers::HttpServer &server);

} // namespace kferrox::appserver
