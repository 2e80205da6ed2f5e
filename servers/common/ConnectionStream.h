#pragma once
// One client connection as httplib reads and writes it while a worker serves a request:
// received in large blocks, every wait bounded by the request's deadline (its headers, then
// its body) and by an inactivity limit, so a slow sender is cut instead of holding a worker.
// Plain or TLS alike: the Connection underneath says what each step waits for.

#include "servers/common/Connection.h"
#include "servers/common/ConnectionLimits.h"

#include <httplib.h>

#include <QByteArray>

#include <cstdint>

namespace kferrox::servers {

class ConnectionStream : public httplib::Stream {
public:
    // `pending`: bytes the event loop already received (at least a whole header).
    ConnectionStream(Connection &connection, QByteArray pending, const ConnectionLimits &limits);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return FConnection.Socket(); }

    // A new request: its headers must be in within the header timeout.
    void BeginRequest();
    // Its headers are read and it declares `length` body bytes (-1 unknown).
    void BeginBody(qint64 length);
    // The answer closes the connection (a refused body that was never read).
    void SetMustClose() { FMustClose = true; }
    bool MustClose() const { return FMustClose; }
    // Bytes received past the last request (the start of the next one).
    QByteArray TakePending();
    // A read or a write failed or ran out of time: the connection cannot carry another request.
    bool Broken() const { return FBroken; }
    // Sends a response header that write() held back to send it with what follows (its body):
    // one segment and one wake-up of the client instead of two. False when it cannot be sent.
    bool Flush();

private:
    bool WaitFor(short events) const;
    // Waits for what `io` asks (readable or writable); false when it cannot go on.
    bool WaitForIo(Connection::Io io) const;
    bool SendAll(const char *data, size_t size);

    Connection &FConnection;
    const ConnectionLimits &FLimits;
    QByteArray FBuffer;
    qsizetype FBufferPos = 0;
    QByteArray FHeld;     // a response header not sent yet
    qint64 FDeadline = 0; // steady milliseconds
    bool FMustClose = false;
    mutable bool FBroken = false;
};

// Steady clock, milliseconds.
qint64 SteadyMs();
// True when `bytes` hold a complete request header (an empty line ends it).
bool HasCompleteHeader(const QByteArray &bytes);

} // namespace kferrox::servers
