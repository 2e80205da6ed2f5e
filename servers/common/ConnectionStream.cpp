#include "servers/common/ConnectionStream.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <utility>

namespace kferrox::servers {

namespace {

constexpr qsizetype kReceiveBlock = 256 * 1024;
// A body up to this size goes out in one send with its header.
constexpr size_t kJoinedBody = 64 * 1024;

bool IsResponseHeader(const char *data, size_t size)
{
    return size >= 12 && size <= 16 * 1024 && std::memcmp(data, "HTTP/1.", 7) == 0 &&
           std::memcmp(data + size - 4, "\r\n\r\n", 4) == 0;
}

// For a family other than IPv4 or IPv6, `ip` becomes empty and `port` keeps its value.
void AddressOf(const sockaddr_storage &address, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

} // namespace

// The steady clock does not jump when the system time is changed, so deadlines built on it keep
// their length.
qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "\n\r\n" matches the end of the usual "\r\n\r\n"; the second pattern accepts lines that end in a
// bare newline.
bool HasCompleteHeader(const QByteArray &bytes)
{
    return bytes.contains("\n\r\n") || bytes.contains("\n\n");
}

namespace {

qsizetype HeaderEnd(const QByteArray &bytes)
{
    const qsizetype crlf = bytes.indexOf("\n\r\n");
    const qsizetype lf = bytes.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        return crlf + 3;
    return lf >= 0 ? lf + 2 : -1;
}

} // namespace

std::optional<quint64> ParseContentLength(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
    }
    return value;
}

BodyPlan PlanBody(const QByteArray &bytes, const ConnectionLimits &limits, quint64 payloadLimit)
{
    BodyPlan plan;
    plan.HeaderEnd = HeaderEnd(bytes);
    if (plan.HeaderEnd < 0) {
        plan.HeaderEnd = 0;
        return plan;
    }
    std::optional<quint64> length;
    bool lengthBad = false;
    bool chunked = false;
    // Header lines after the request line; names without regard to case, as httplib reads them.
    qsizetype at = bytes.indexOf('\n') + 1;
    while (at > 0 && at < plan.HeaderEnd) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0 || end >= plan.HeaderEnd)
            break;
        const QByteArrayView line = QByteArrayView(bytes).sliced(at, end - at).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            const QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
            const QByteArrayView value = line.sliced(colon + 1).trimmed();
            if (name == "content-length") {
                const std::optional<quint64> parsed = ParseContentLength(value);
                lengthBad = lengthBad || !parsed || (length && *length != *parsed);
                length = parsed;
            } else if (name == "transfer-encoding") {
                chunked = true;
            } else if (name == "expect" && value.compare("100-continue", Qt::CaseInsensitive) == 0) {
                plan.ExpectAt = at;
                plan.ExpectLength = end + 1 - at;
            }
        }
        at = end + 1;
    }
    if (lengthBad || (length && chunked))
        return plan; // refused from the header (400)
    if (!length) {
        if (chunked) {
            // Of unknown length: counted as a large body.
            plan.Kind = BodyPlan::Large;
            plan.Length = limits.LargeBody + 1;
        }
        return plan;
    }
    if (*length == 0 || *length > payloadLimit)
        return plan; // nothing to read, or refused from the header (413)
    plan.Length = qint64(*length);
    if (plan.Length > limits.LargeBody)
        plan.Kind = BodyPlan::Large;
    else if (bytes.size() - plan.HeaderEnd < plan.Length)
        plan.Kind = BodyPlan::Whole;
    return plan;
}

ConnectionStream::ConnectionStream(Connection &connection, QByteArray pending, const ConnectionLimits &limits)
    : FConnection(connection), FLimits(limits), FBuffer(std::move(pending))
{
    BeginRequest();
}

void ConnectionStream::BeginRequest()
{
    FDeadline = SteadyMs() + FLimits.HeaderTimeoutMs;
}

void ConnectionStream::BeginBody(qint64 length)
{
    const qint64 perMiB = length > 0 ? (length >> 20) * 1000 : 0;
    FDeadline = SteadyMs() + FLimits.BodyTimeoutMs + perMiB;
    FInBody = true;
    // What is already buffered counts as received.
    FBodyLeft = length < 0 ? -1 : qMax<qint64>(0, length - (FBuffer.size() - FBufferPos));
    FWindowStart = SteadyMs();
    FWindowBytes = 0;
}

bool ConnectionStream::KeepsPace()
{
    if (!FInBody || FBodyLeft == 0 || FLimits.BodyRateWindowMs <= 0)
        return true;
    const qint64 now = SteadyMs();
    if (now - FWindowStart < FLimits.BodyRateWindowMs)
        return true;
    const qint64 needed =
        FBodyLeft < 0 ? FLimits.MinBodyBytes : qMin(FLimits.MinBodyBytes, FBodyLeft + FWindowBytes);
    if (FWindowBytes < needed)
        return false;
    FWindowStart = now;
    FWindowBytes = 0;
    return true;
}

QByteArray ConnectionStream::TakePending()
{
    // Copies only the part after FBufferPos, then resets both, so the stream does not deliver
    // those bytes a second time.
    QByteArray rest = FBuffer.mid(FBufferPos);
    FBuffer.clear();
    FBufferPos = 0;
    return rest;
}

bool ConnectionStream::WaitFor(short events, qint64 until, bool *window) const
{
    const qint64 now = SteadyMs();
    qint64 limit = qMin<qint64>(FDeadline, now + FLimits.InactivityTimeoutMs);
    if (window)
        *window = false;
    if (until > 0 && until < limit) {
        limit = until;
        if (window)
            *window = true;
    }
    for (qint64 left = limit - now; left > 0; left = limit - SteadyMs()) {
        pollfd entry{FConnection.Socket(), events, 0};
        const int ready = ::poll(&entry, 1, int(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
    if (!window || !*window)
        FBroken = true;
    return false;
}

bool ConnectionStream::WaitForIo(Connection::Io io) const
{
    if (io == Connection::Io::WantRead)
        return WaitFor(POLLIN);
    if (io == Connection::Io::WantWrite)
        return WaitFor(POLLOUT);
    FBroken = true;
    return false;
}

bool ConnectionStream::is_readable() const
{
    // A held header must reach the client before the server waits on it (100 Continue).
    if (!FHeld.isEmpty() && !const_cast<ConnectionStream *>(this)->Flush())
        return false;
    return FBufferPos < FBuffer.size() || FConnection.HasBuffered() || WaitFor(POLLIN);
}

bool ConnectionStream::is_writable() const
{
    return WaitFor(POLLOUT);
}

ssize_t ConnectionStream::read(char *ptr, size_t size)
{
    if (!FHeld.isEmpty() && !Flush())
        return -1;
    if (FBufferPos >= FBuffer.size()) {
        if (FBuffer.size() != kReceiveBlock)
            FBuffer.resize(kReceiveBlock);
        FBufferPos = 0;
        while (true) {
            size_t count = 0;
            if (FInputEnded) {
                FBuffer.truncate(0);
                FBroken = true;
                return -1;
            }
            const Connection::Io io = FConnection.Receive(FBuffer.data(), size_t(kReceiveBlock), count);
            if (io == Connection::Io::Done) {
                FBuffer.truncate(qsizetype(count));
                FWindowBytes += qint64(count);
                if (FBodyLeft > 0)
                    FBodyLeft = qMax<qint64>(0, FBodyLeft - qint64(count));
                if (!KeepsPace())
                    return Cut();
                break;
            }
            if (io == Connection::Io::Closed) {
                FBuffer.truncate(0);
                FBroken = true; // the client closed its side
                return 0;
            }
            if (io == Connection::Io::WantRead && FInBody && FBodyLeft != 0) {
                // A body that falls below the minimum pace is cut when its window ends.
                bool window = false;
                if (WaitFor(POLLIN, FWindowStart + FLimits.BodyRateWindowMs, &window))
                    continue;
                if (window && KeepsPace())
                    continue;
                return Cut();
            }
            if (!WaitForIo(io))
                return Cut();
        }
    }
    const qsizetype count = qMin<qsizetype>(qsizetype(size), FBuffer.size() - FBufferPos);
    std::memcpy(ptr, FBuffer.constData() + FBufferPos, size_t(count));
    FBufferPos += count;
    return ssize_t(count);
}

ssize_t ConnectionStream::write(const char *ptr, size_t size)
{
    if (FHeld.isEmpty() && IsResponseHeader(ptr, size)) {
        FHeld = QByteArray(ptr, qsizetype(size));
        return ssize_t(size);
    }
    if (!FHeld.isEmpty()) {
        if (size <= kJoinedBody) {
            FHeld.append(ptr, qsizetype(size));
            return Flush() ? ssize_t(size) : -1;
        }
        if (!Flush())
            return -1;
    }
    return SendAll(ptr, size) ? ssize_t(size) : -1;
}

ssize_t ConnectionStream::Cut()
{
    FBuffer.truncate(0);
    FBroken = true;
    return -1;
}

bool ConnectionStream::Flush()
{
    if (FHeld.isEmpty())
        return true;
    const QByteArray held = std::exchange(FHeld, QByteArray());
    return SendAll(held.constData(), size_t(held.size()));
}

bool ConnectionStream::SendAll(const char *ptr, size_t size)
{
    size_t done = 0;
    const qint64 deadline = SteadyMs() + FLimits.WriteTimeoutMs;
    while (done < size) {
        size_t count = 0;
        const Connection::Io io = FConnection.Send(ptr + done, size - done, count);
        if (io == Connection::Io::Done) {
            done += count;
            continue;
        }
        if (io == Connection::Io::WantRead || io == Connection::Io::WantWrite) {
            const qint64 left = deadline - SteadyMs();
            pollfd entry{FConnection.Socket(), short(io == Connection::Io::WantRead ? POLLIN : POLLOUT), 0};
            if (left > 0 && ::poll(&entry, 1, int(left)) >= 0)
                continue;
        }
        FBroken = true;
        return false;
    }
    return true;
}

void ConnectionStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // If the lookup fails, `ip` and `port` keep the values the caller gave them.
    if (::getpeername(FConnection.Socket(), reinterpret_cast<sockaddr *>(&address), &length) == 0)
        AddressOf(address, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(FConnection.Socket(), reinterpret_cast<sockaddr *>(&address), &length) == 0)
        AddressOf(address, ip, port);
}

} // namespace kferrox::servers
