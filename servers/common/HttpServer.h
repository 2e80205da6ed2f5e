#pragma once
// The reference servers' HTTP server: httplib's request parsing and routing, with its own
// connection handling (docs/connections.md). One event loop holds every connection that is
// idle or still sending its headers; a fixed pool of workers serves only connections with a
// whole request header in, so a thousand idle kept-alive clients or a handful of slow
// senders never keep a caller waiting. A body larger than the payload limit is answered 413
// before any of it is read; large bodies are read a few at a time. Given a TlsContext it
// serves HTTPS: each handshake runs in the event loop, a step at a time.

#include "servers/common/Connection.h"
#include "servers/common/ConnectionLimits.h"
#include "servers/common/TrustedProxies.h"

#include <httplib.h>

#include <QByteArray>
#include <QHash>

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace kferrox::servers {

class ConnectionPool;
class ConnectionStream;
class TlsContext;

// A large-body slot, taken by the event loop for one request and given back once, when its last
// holder lets it go, however the request ends.
class LargeBodySlot;

// How the event loop hands a request to its worker.
struct BodyAdmission {
    bool InputEnded = false; // the body was cut, stalled or too slow: its reader sees it incomplete
    std::shared_ptr<LargeBodySlot> Slot; // the large-body slot it holds
    bool SlotRefused = false;            // no slot came within the wait: answered 503 unread
};

// What the server's connections and bodies hold at this moment.
struct ServerOccupancy {
    int LargeSlots = 0;       // large-body slots taken
    qint64 LargeBytes = 0;    // their declared bytes
    qint64 LoopBodyBytes = 0; // the room taken by the bodies the event loop reads
    int Connections = 0;      // open connections, counted against their address's share
};

class HttpServer : public httplib::Server {
public:
    explicit HttpServer(int workers = 16);
    ~HttpServer() override;

    // Both before the server listens.
    void SetWorkers(int count) { FWorkers = count; }
    ConnectionLimits &Limits() { return FLimits; }
    const ConnectionLimits &Limits() const { return FLimits; }

    // Before the server listens: connections from these proxies (--trusted-proxy) are not held to
    // MaxPerAddress. Every client behind a proxy shares its address; the proxy's own connection
    // limit bounds it, and the server's overall limits still hold.
    void SetTrustedProxies(TrustedProxies proxies) { FProxies = std::move(proxies); }

    // Before the server listens: every connection then speaks TLS.
    void SetTls(std::shared_ptr<const TlsContext> context);
    bool IsTls() const { return FTls != nullptr; }
    // Told the peer's address and the reason whenever a TLS handshake is refused (a client
    // without an acceptable certificate, a protocol error).
    void SetTlsRefusalLog(std::function<void(const QString &peer, const QString &reason)> log)
    {
        FTlsRefusalLog = std::move(log);
    }

    // After bind_to_port: lets many clients connect at once (httplib listens with a backlog of 5,
    // and a burst of connections beyond it waits for retransmitted handshakes).
    void WidenBacklog();

    // Told the number of each connection that closes (ConnectionId of its requests).
    void SetConnectionClosed(std::function<void(quint64 id)> closed)
    {
        FConnectionClosed = std::move(closed);
    }
    // The number of the connection whose request this thread is serving; 0 outside a request.
    static quint64 CurrentConnectionId();

    // The payload limit the server refuses above (set_payload_max_length).
    size_t PayloadLimit() const { return payload_max_length_; }
    // How long a kept-alive connection may wait for its next request (set_keep_alive_timeout).
    int IdleTimeoutMs() const { return int(keep_alive_timeout_sec_ * 1000); }

    // Every count goes back to zero once the server's connections have closed.
    ServerOccupancy Occupancy();

private:
    friend class ConnectionPool;
    friend class LargeBodySlot;
    // Called by httplib's accept loop for each new connection: handed to the event loop.
    bool process_and_close_socket(socket_t sock) override;
    // A worker serves requests on `socket` while whole headers are in; then the connection goes
    // back to the event loop or is closed.
    void Serve(Connection connection, QByteArray pending, BodyAdmission admission);
    // Whether a worker may serve the request `pending` starts with, without waiting on its body.
    bool ReadyForWorker(const QByteArray &pending) const;
    // A large-body slot for `bytes`, if one is free now.
    std::shared_ptr<LargeBodySlot> TryLargeSlot(qint64 bytes);
    // Waits up to the linger time for the client's next request, adding what arrives to
    // `pending`; false when the client closed the connection meanwhile.
    bool AwaitNext(Connection &connection, QByteArray &pending) const;
    void ReportTlsRefusal(const QString &peer, const QString &reason) const;
    HandlerResponse BeforeRouting(const httplib::Request &request, httplib::Response &response);

    int FWorkers;
    ConnectionLimits FLimits;
    TrustedProxies FProxies;
    std::shared_ptr<const TlsContext> FTls;
    std::function<void(const QString &, const QString &)> FTlsRefusalLog;
    std::atomic<ConnectionPool *> FPool{nullptr};
    struct LargeBodies;
    std::shared_ptr<LargeBodies> FLargeBodies; // shared with the slots it gives
    std::function<void(quint64)> FConnectionClosed;
    std::atomic<quint64> FNextConnection{0};
    std::mutex FAddressLock;
    QHash<QString, int> FPerAddress; // open connections by client address
};

// The address of the peer of `socket`, "?" when it has gone.
QString PeerAddress(int socket);

} // namespace kferrox::servers
