#include "servers/common/Connection.h"

#include "servers/common/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace kferrox::servers {

using namespace Qt::StringLiterals;

Connection::Connection(int socket, SSL *tls) : FSocket(socket), FTls(tls) {}

Connection::~Connection()
{
    Close();
}

Connection::Connection(Connection &&other) noexcept
    : FSocket(std::exchange(other.FSocket, -1)), FTls(std::exchange(other.FTls, nullptr)),
      FHandshaken(other.FHandshaken), FError(std::move(other.FError)), FId(std::exchange(other.FId, 0)),
      FClosed(std::exchange(other.FClosed, nullptr))
{
}

Connection &Connection::operator=(Connection &&other) noexcept
{
    if (this != &other) {
        Close();
        FSocket = std::exchange(other.FSocket, -1);
        FTls = std::exchange(other.FTls, nullptr);
        FHandshaken = other.FHandshaken;
        FError = std::move(other.FError);
        FId = std::exchange(other.FId, 0);
        FClosed = std::exchange(other.FClosed, nullptr);
    }
    return *this;
}

// Must run right after the OpenSSL call, on the same thread: SSL_get_error looks at the thread's
// error queue as well as at `result`. The callers empty that queue and zero errno first, so an
// older error or a leftover EINTR is not taken for this call's outcome.
Connection::Io Connection::TlsResult(int result, Io retry)
{
    switch (SSL_get_error(FTls, result)) {
    case SSL_ERROR_WANT_READ:
        return Io::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return Io::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        return Io::Closed;
    case SSL_ERROR_SYSCALL:
        if (errno == EINTR)
            return retry;
        // The peer went away (a reset, or the end of the stream): nothing to report.
        FError.clear();
        ERR_clear_error();
        return Io::Failed;
    default:
        FError = TakeTlsError(u"error de TLS"_s);
        return Io::Failed;
    }
}

Connection::Io Connection::Handshake()
{
    if (Handshaken())
        return Io::Done;
    ERR_clear_error();
    errno = 0;
    const int result = SSL_do_handshake(FTls);
    if (result == 1) {
        FHandshaken = true;
        return Io::Done;
    }
    const Io io = TlsResult(result, Io::WantRead);
    // A peer that closes before the handshake is finished leaves no usable session, so this is a
    // failure and not an orderly end.
    return io == Io::Closed ? Io::Failed : io;
}

Connection::Io Connection::Receive(char *buffer, size_t size, size_t &count)
{
    count = 0;
    if (FTls) {
        ERR_clear_error();
        errno = 0;
        // SSL_read takes an int: a 3 GiB `size` would not fit, so it is cut to 1 << 30
        // (1073741824), and `count` tells the caller how much really came.
        const int result = SSL_read(FTls, buffer, int(qMin<size_t>(size, 1 << 30)));
        if (result > 0) {
            count = size_t(result);
            return Io::Done;
        }
        return TlsResult(result, Io::WantRead);
    }
    while (true) {
        const ssize_t result = ::recv(FSocket, buffer, size, MSG_DONTWAIT);
        if (result > 0) {
            count = size_t(result);
            return Io::Done;
        }
        if (result == 0)
            return Io::Closed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Io::WantRead;
        FError = QString::fromLocal8Bit(std::strerror(errno));
        return Io::Failed;
    }
}

Connection::Io Connection::Send(const char *data, size_t size, size_t &count)
{
    count = 0;
    if (FTls) {
        ERR_clear_error();
        errno = 0;
        const int result = SSL_write(FTls, data, int(qMin<size_t>(size, 1 << 30)));
        if (result > 0) {
            count = size_t(result);
            return Io::Done;
        }
        return TlsResult(result, Io::WantWrite);
    }
    while (true) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE
        // would by default end the process.
        const ssize_t result = ::send(FSocket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (result >= 0) {
            count = size_t(result);
            return Io::Done;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Io::WantWrite;
        FError = QString::fromLocal8Bit(std::strerror(errno));
        return Io::Failed;
    }
}

bool Connection::HasBuffered() const
{
    return FTls && SSL_pending(FTls) > 0;
}

void Connection::EndSending()
{
    // The close_notify has to leave before SHUT_WR, which ends the sending half of the socket.
    if (FTls && FHandshaken) {
        ERR_clear_error();
        SSL_shutdown(FTls);
    }
    if (FSocket >= 0)
        ::shutdown(FSocket, SHUT_WR);
}

void Connection::Close()
{
    if (FTls && FHandshaken) {
        // One try, never a wait: a client that does not read its close_notify loses nothing.
        ERR_clear_error();
        SSL_shutdown(FTls);
    }
    Drop();
}

void Connection::Drop()
{
    if (FTls) {
        SSL_free(FTls);
        FTls = nullptr;
        ERR_clear_error();
    }
    if (FSocket >= 0) {
        ::close(FSocket);
        FSocket = -1;
    }
    if (FClosed)
        std::exchange(FClosed, nullptr)();
}

} // namespace kferrox::servers
