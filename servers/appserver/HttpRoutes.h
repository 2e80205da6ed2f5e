#pragma once
// Binds the wire protocol's three POST endpoints (and any other POST path, answered as
// unknown) of an httplib server to a handler, logging every request. The handler learns the
// connection's peer from the socket, never from the request.

#include "servers/appserver/AppServerHandler.h"

#include <functional>

namespace httplib {
class Server;
}

namespace kferrox::servers {
class RequestLog;
}

namespace kferrox::appserver {

using WireHandler =
    std::function<WireResponse(const QString &path, const QByteArray &body, const WirePeer &peer)>;

void InstallWireRoutes(httplib::Server &server, WireHandler handler, const servers::RequestLog &log);

} // namespace kferrox::appserver
