#pragma once
// The local bridge: listens on this machine and forwards every request, unchanged, to the
// application server that Set_Appserver names (its computer name; the port from --target-port,
// else the server registry, else 8710). Set_Appserver itself is answered here, and applies only
// to the connection that sent it (the module's client keeps one connection for its calls), for as
// long as that connection is open; a connection that sent none goes to this machine. Only servers the
// configuration names are reached: this machine, the hosts of the server registry and those given with
// --allow-host; a Set_Appserver naming any other is refused. A session keeps the server that opened it, so
// programs that name different servers do not disturb each other. Servers reached over TLS
// (Scheme=https in the registry, or --target-scheme https) are verified as the module's client
// verifies them, with the [TLS] settings of the same registry. Each connection of a client
// reaches each server over one kept-alive connection of its own (one handshake), and a long
// answer is passed on as it arrives.

#include "core/ClientTls.h"
#include "servers/appserver/AppServerHandler.h"
#include "servers/appserver/ForwardedAnswer.h"
#include "servers/appserver/RequestBody.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>

namespace kferrox::appserver {

struct BridgeTarget {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8710;
};

// How the bridge reaches its servers: plain HTTP, or HTTPS verified with `tls`.
struct BridgeTransport {
    bool https = false;
    ClientTls tls;
};

// The port of "KFerrox.KFerroxDmr" in the server registry, or 0.
int RegistryPort(const QString &registryFile);
// The Scheme of "KFerrox.KFerroxDmr" in the server registry ("http" when it names none).
QString RegistryScheme(const QString &registryFile);
// The hosts the server registry names (Host of any entry).
QStringList RegistryHosts(const QString &registryFile);
// The server registry the client reads: servers.ini under the settings root, its name matched
// without regard to case.
QString DefaultRegistryFile();

class Bridge {
public:
    // `allowedHosts`: the servers it may forward to besides this machine's loopback addresses.
    Bridge(int targetPort, const QStringList &allowedHosts, BridgeTransport transport = {});

    WireResponse Handle(const QString &path, RequestBody &body, const WirePeer &peer);
    // The client's connection `connection` closed: its choice and its connections to servers go.
    void ConnectionClosed(quint64 connection);

    // An empty computer name, "localhost" or "." is this machine.
    static QString HostOf(const QString &computer);
    bool IsAllowed(const QString &host) const;

private:
    WireResponse SetAppserver(const QJsonObject &request, const WirePeer &peer);
    WireResponse Forward(const BridgeTarget &target, const QString &path, const RequestBody &body,
                         const WirePeer &peer);
    BridgeTarget TargetFor(const QString &session, const WirePeer &peer);
    // The kept-alive connection of `peer`'s connection to `target`, made on first use.
    std::shared_ptr<BridgeUpstream> UpstreamFor(const WirePeer &peer, const BridgeTarget &target);
    QString TargetAddress(const BridgeTarget &target) const;

    const int FTargetPort;
    const QStringList FAllowedHosts;
    const BridgeTransport FTransport;
    std::mutex FMutex;
    QHash<quint64, BridgeTarget> FConnections; // by the client's connection, while it is open
    QHash<QString, BridgeTarget> FSessions;
    // By the client's connection and the target's address.
    QHash<quint64, QHash<QString, std::shared_ptr<BridgeUpstream>>> FUpstreams;
};

} // namespace kferrox::appserver
