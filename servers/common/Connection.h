#pragma once
// One accepted client connection: its socket and, on a TLS server, its TLS session. Every
// call is non-blocking and says what it waits for, so the event loop can run a handshake a
// step at a time and a worker can bound its waits. Owned by one thread at a time (the event
// loop or the worker serving it); closed when it goes.

#include <QString>

#include <cstddef>
#include <functional>

using SSL = struct ssl_st;

namespace kferrox::servers {

class Connection {
public:
    enum class Io { Done, WantRead, WantWrite, Closed, Failed };

    Connection() = default;
    // Takes `socket` (and `tls`, a session on it, when not null).
    Connection(int socket, SSL *tls);
    ~Connection();
    Connection(Connection &&other) noexcept;
    Connection &operator=(Connection &&other) noexcept;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    int Socket() const { return FSocket; }
    // The server's number for this connection, never given to another while the server runs.
    quint64 Id() const { return FId; }
    // `closed` runs once, when the connection closes (however it goes).
    void SetIdentity(quint64 id, std::function<void()> closed)
    {
        FId = id;
        FClosed = std::move(closed);
    }
    bool IsTls() const { return FTls != nullptr; }
    bool Handshaken() const { return !FTls || FHandshaken; }

    // One step of the server's TLS handshake: Done, WantRead, WantWrite or Failed (Error() says why).
    Io Handshake();
    // Up to `size` bytes; `count` is set when Done. Closed: the client ended the connection.
    Io Receive(char *buffer, size_t size, size_t &count);
    Io Send(const char *data, size_t size, size_t &count);
    // TLS bytes already decrypted and not yet received: the socket may stay silent.
    bool HasBuffered() const;
    // Why the last call failed: OpenSSL's reason for a refused handshake or a protocol error;
    // empty when the peer merely went away.
    const QString &Error() const { return FError; }

    // Sends nothing more (a TLS peer is told so); what the peer still sends can be read.
    void EndSending();
    // Tells a TLS peer the connection ends, then closes it.
    void Close();
    // Closes without telling the peer (a broken connection).
    void Drop();

private:
    // What OpenSSL's `result` means; `retry` when a signal interrupted it.
    Io TlsResult(int result, Io retry);

    int FSocket = -1;
    SSL *FTls = nullptr;
    bool FHandshaken = false;
    QString FError;
    quint64 FId = 0;
    std::function<void()> FClosed;
};

} // namespace kferrox::servers
