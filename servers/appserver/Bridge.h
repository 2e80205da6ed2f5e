#pragma once
// The local bridge: listens on this machine and forwards every request, unchanged, to the
// application server that Set_Appserver names (its computer name; the port from --target-port,
// else the server registry, else 8710). Set_Appserver itself is answered here. A session keeps
// the server that opened it, so programs that name different servers do not disturb each other.

#include "servers/appserver/AppServerHandler.h"

#include <QHash>
#include <QString>

#include <mutex>

namespace kferrox::appserver {

struct BridgeTarget {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8710;
};

// The port of "KFerrox.KFerroxDmr" in the server registry, or 0.
int RegistryPort(const QString &registryFile);
// The server registry the client reads: servers.ini under the settings root, its name matched
// without regard to case.
QString DefaultRegistryFile();

class Bridge {
public:
    explicit Bridge(int targetPort);

    WireResponse Handle(const QString &path, const QByteArray &body);

    // An empty computer name, "localhost" or "." is this machine.
    static QString HostOf(const QString &computer);

private:
    WireResponse Forward(const BridgeTarget &target, const QString &path, const QByteArray &body);
    BridgeTarget TargetFor(const QString &session);

    const int FTargetPort;
    std::mutex FMutex;
    BridgeTarget FCurrent;
    QHash<QString, BridgeTarget> FSessions;
};

} // namespace kferrox::appserver
