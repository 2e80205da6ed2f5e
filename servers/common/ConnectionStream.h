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
#include <optional>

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
    // The event loop gave up on the body (cut, stalled or too slow): nothing beyond the bytes
    // given at construction is read, so the handler's reader sees it incomplete.
    void SetInputEnded() { FInputEnded = true; }
    quint64 ConnectionId() const { return FConnection.Id(); }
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
    // Waits for `events` up to the request's limits, or up to `until` (steady ms, 0: none);
    // false when it timed out (`window` tells the wait ended at `until`) or failed.
    bool WaitFor(short events, qint64 until = 0, bool *window = nullptr) const;
    // False when the body brought less than the minimum in the window that ended.
    bool KeepsPace();
    // Waits for what `io` asks (readable or writable); false when it cannot go on.
    bool WaitForIo(Connection::Io io) const;
    bool SendAll(const char *data, size_t size);
    ssize_t Cut();

    Connection &FConnection;
    const ConnectionLimits &FLimits;
    QByteArray FBuffer;
    qsizetype FBufferPos = 0;
    QByteArray FHeld;     // a response header not sent yet
    qint64 FDeadline = 0; // steady milliseconds
    bool FMustClose = false;
    bool FInputEnded = false;
    mutable bool FBroken = false;
    // The body's pace: bytes received since the current window started.
    bool FInBody = false;
    qint64 FBodyLeft = -1;
    qint64 FWindowStart = 0;
    qint64 FWindowBytes = 0;
};

// What a request whose header is whole needs before a worker may take it.
struct BodyPlan {
    enum Kind {
        Ready, // no body, a body already whole, or one the worker refuses from its header alone
        Whole, // a body the event loop reads to its end first
        Large  // a body its worker reads, holding a large-body slot for `Length` bytes
    };
    Kind Kind = Ready;
    qsizetype HeaderEnd = 0; // the header's bytes, its empty line included
    qint64 Length = 0;       // the body's declared length (Large: what it counts against the budget)
    qsizetype ExpectAt = -1; // where an "Expect: 100-continue" line starts, and its length
    qsizetype ExpectLength = 0;
};
// A Content-Length value: decimal digits only, at most 19.
std::optional<quint64> ParseContentLength(QByteArrayView text);
// `bytes` start with a whole request header.
BodyPlan PlanBody(const QByteArray &bytes, const ConnectionLimits &limits, quint64 payloadLimit);

// Steady clock, milliseconds.
qint64 SteadyMs();
// True when `bytes` hold a complete request header (an empty line ends it).
bool HasCompleteHeader(const QByteArray &bytes);

} // namespace kferrox::servers
