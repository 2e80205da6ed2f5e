#include "servers/common/HttpServer.h"

#include "servers/common/ConnectionPool.h"
#include "servers/common/ConnectionStream.h"
#include "servers/common/TlsContext.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kferrox::servers {

namespace {

// The request a worker is serving on this thread, for the check before routing.
struct CurrentRequest {
    ConnectionStream *Stream = nullptr;
    bool HoldsLargeSlot = false;
    qint64 LargeBytes = 0;
    bool SlotRefused = false;
};
thread_local CurrentRequest *tCurrent = nullptr;

// Lets as many connections open as the system allows this process.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Closes a connection whose request body was refused unread: the answer goes first, then the
// client's remaining bytes are read and dropped for a moment, so a client still sending sees
// the answer instead of a reset.
void CloseAfterRefusal(Connection &connection)
{
    const int socket = connection.Socket();
    connection.EndSending();
    const qint64 until = SteadyMs() + 2000;
    qint64 budget = 16 << 20;
    char buffer[64 * 1024];
    while (budget > 0 && SteadyMs() < until) {
        pollfd entry{socket, POLLIN, 0};
        if (::poll(&entry, 1, 200) <= 0)
            break;
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count <= 0)
            break;
        budget -= count;
    }
    connection.Drop();
}

} // namespace

// The slots and the byte budget of requests with large bodies.
struct HttpServer::LargeBodies {
    std::mutex Lock;
    std::condition_variable Freed;
    int InUse = 0;
    qint64 Bytes = 0;

    bool Fits(const ConnectionLimits &limits, qint64 bytes) const
    {
        return InUse < limits.LargeBodySlots &&
               (limits.BodyBudget <= 0 || InUse == 0 || Bytes + bytes <= limits.BodyBudget);
    }
    // False when the budget did not let it in within the wait.
    bool Acquire(const ConnectionLimits &limits, qint64 bytes)
    {
        std::unique_lock lock(Lock);
        const auto fits = [&] { return Fits(limits, bytes); };
        if (limits.BodyBudget <= 0)
            Freed.wait(lock, fits);
        else if (!Freed.wait_for(lock, std::chrono::milliseconds(limits.BodyWaitMs), fits))
            return false;
        ++InUse;
        Bytes += bytes;
        return true;
    }
    bool TryAcquire(const ConnectionLimits &limits, qint64 bytes)
    {
        std::lock_guard lock(Lock);
        if (!Fits(limits, bytes))
            return false;
        ++InUse;
        Bytes += bytes;
        return true;
    }
    void Release(qint64 bytes)
    {
        {
            std::lock_guard lock(Lock);
            --InUse;
            Bytes -= bytes;
        }
        Freed.notify_all();
    }
};

HttpServer::HttpServer(int workers) : FWorkers(workers), FLargeBodies(std::make_unique<LargeBodies>())
{
    RaiseDescriptorLimit();
    set_keep_alive_timeout(120);
    new_task_queue = [this] {
        auto *pool = new ConnectionPool(*this, FWorkers);
        FPool = pool;
        return pool;
    };
    set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        return BeforeRouting(request, response);
    });
    // A client that asks before sending its body hears the refusal instead of "continue".
    set_expect_100_continue_handler([this](const httplib::Request &request, httplib::Response &response) {
        return BeforeRouting(request, response) == HandlerResponse::Handled ? response.status : 100;
    });
}

HttpServer::~HttpServer() = default;

void HttpServer::WidenBacklog()
{
    if (svr_sock_ != INVALID_SOCKET)
        ::listen(svr_sock_, SOMAXCONN);
}

void HttpServer::SetTls(std::shared_ptr<const TlsContext> context)
{
    // OpenSSL writes to the socket with write(): a peer that went away must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    FTls = std::move(context);
}

void HttpServer::ReportTlsRefusal(const QString &peer, const QString &reason) const
{
    if (FTlsRefusalLog)
        FTlsRefusalLog(peer, reason);
}

QString PeerAddress(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    char text[INET6_ADDRSTRLEN] = "?";
    if (::getpeername(socket, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        if (address.ss_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(address).sin_addr, text, sizeof text);
        else if (address.ss_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr, text,
                      sizeof text);
    }
    return QString::fromLatin1(text);
}

quint64 HttpServer::CurrentConnectionId()
{
    return tCurrent && tCurrent->Stream ? tCurrent->Stream->ConnectionId() : 0;
}

bool HttpServer::TryLargeSlot(qint64 bytes)
{
    return FLargeBodies->TryAcquire(FLimits, bytes);
}

bool HttpServer::ReadyForWorker(const QByteArray &pending) const
{
    if (!HasCompleteHeader(pending))
        return false;
    return PlanBody(pending, FLimits, payload_max_length_).Kind == BodyPlan::Ready;
}

bool HttpServer::process_and_close_socket(socket_t sock)
{
    // One client address holds at most so many connections: a flood from one machine cannot take
    // the connections of all the others.
    const QString address = PeerAddress(sock);
    {
        std::lock_guard lock(FAddressLock);
        int &open = FPerAddress[address];
        if (FLimits.MaxPerAddress > 0 && open >= FLimits.MaxPerAddress) {
            static constexpr char kRefused[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                               "Retry-After: 5\r\nConnection: close\r\n\r\n";
            if (!FTls)
                ::send(sock, kRefused, sizeof kRefused - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(sock);
            return false;
        }
        ++open;
    }
    const quint64 id = ++FNextConnection;
    auto closed = [this, address, id] {
        {
            std::lock_guard lock(FAddressLock);
            const auto found = FPerAddress.find(address);
            if (found != FPerAddress.end() && --*found <= 0)
                FPerAddress.erase(found);
        }
        if (FConnectionClosed)
            FConnectionClosed(id);
    };
    int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ConnectionPool *pool = FPool;
    // OpenSSL reads and writes the socket itself: it must never block a thread.
    if (FTls)
        ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    SSL *tls = FTls && pool ? FTls->NewSession(sock) : nullptr;
    Connection connection(sock, tls);
    connection.SetIdentity(id, std::move(closed));
    if (!pool || (FTls && !tls))
        return false; // closed as it goes
    pool->Park(std::move(connection), {});
    return true;
}

void HttpServer::Serve(Connection connection, QByteArray pending, BodyAdmission admission)
{
    ConnectionPool *pool = FPool;
    while (true) {
        ConnectionStream stream(connection, std::move(pending), FLimits);
        CurrentRequest current{&stream, admission.LargeSlot >= 0, qMax<qint64>(0, admission.LargeSlot),
                               admission.SlotRefused};
        if (admission.InputEnded)
            stream.SetInputEnded();
        admission = BodyAdmission();
        tCurrent = &current;
        const bool stopping = !pool || pool->Stopping();
        bool closed = false;
        bool served = false;
        try {
            served = process_request(stream, stopping, closed, nullptr);
        } catch (...) {
            served = false;
        }
        if (!stream.Flush())
            served = false;
        tCurrent = nullptr;
        if (current.HoldsLargeSlot)
            FLargeBodies->Release(current.LargeBytes);
        if (stream.MustClose()) {
            CloseAfterRefusal(connection);
            return;
        }
        if (stream.Broken()) {
            connection.Drop();
            return;
        }
        if (!served || closed || stopping) {
            connection.Close();
            return;
        }
        pending = stream.TakePending();
        // Another worker stays free for new work while this one waits a moment.
        if (!HasCompleteHeader(pending) && FLimits.LingerMs > 0 && pool->IdleWorkers() > 0 &&
            !AwaitNext(connection, pending)) {
            connection.Close();
            return;
        }
        // The next request, its first bytes or a body still on its way wait in the event loop.
        if (!ReadyForWorker(pending))
            break;
    }
    pool->Park(std::move(connection), std::move(pending));
}

bool HttpServer::AwaitNext(Connection &connection, QByteArray &pending) const
{
    const ConnectionPool *pool = FPool;
    const qint64 until = SteadyMs() + FLimits.LingerMs;
    char buffer[16 * 1024];
    while (!HasCompleteHeader(pending) && pending.size() <= FLimits.MaxHeaderBytes) {
        if (!connection.HasBuffered()) {
            const qint64 left = until - SteadyMs();
            // Other connections waiting for a worker end the wait at once.
            pollfd entries[2] = {{connection.Socket(), POLLIN, 0},
                                 {pool ? pool->BacklogSignal() : -1, POLLIN, 0}};
            if (left <= 0 || ::poll(entries, 2, int(left)) <= 0 ||
                !(entries[0].revents & (POLLIN | POLLHUP | POLLERR)))
                return true; // nothing yet: the event loop waits for it
        }
        size_t count = 0;
        switch (connection.Receive(buffer, sizeof buffer, count)) {
        case Connection::Io::Done:
            pending.append(buffer, qsizetype(count));
            break;
        case Connection::Io::WantRead:
        case Connection::Io::WantWrite:
            return true; // TLS wants more first: the event loop carries on
        default:
            return false;
        }
    }
    return true;
}

httplib::Server::HandlerResponse HttpServer::BeforeRouting(const httplib::Request &request,
                                                           httplib::Response &response)
{
    CurrentRequest *current = tCurrent;
    if (!current)
        return HandlerResponse::Unhandled;
    const auto busy = [&] {
        response.status = 503;
        response.set_header("Connection", "close");
        response.set_header("Retry-After", "5");
        response.set_content("The server is busy with other large requests; try again in a few seconds\n",
                             "text/plain; charset=utf-8");
        current->Stream->SetMustClose();
        return HandlerResponse::Handled;
    };
    if (!request.has_header("Content-Length")) {
        if (request.has_header("Transfer-Encoding")) {
            if (current->SlotRefused)
                return busy();
            current->Stream->BeginBody(-1);
        }
        return HandlerResponse::Unhandled;
    }
    const std::optional<quint64> length =
        ParseContentLength(QByteArrayView(request.get_header_value("Content-Length")));
    if (!length) {
        response.status = 400;
        response.set_header("Connection", "close");
        response.set_content("Content-Length is not a number\n", "text/plain; charset=utf-8");
        current->Stream->SetMustClose();
        return HandlerResponse::Handled;
    }
    if (*length > payload_max_length_) {
        response.status = 413;
        response.set_header("Connection", "close");
        response.set_content("The request body is larger than this server accepts (" +
                                 std::to_string(payload_max_length_) + " bytes)\n",
                             "text/plain; charset=utf-8");
        current->Stream->SetMustClose();
        return HandlerResponse::Handled;
    }
    // No slot, or no room in the event loop, came for the body within the wait: answered unread.
    if (current->SlotRefused)
        return busy();
    // The event loop took the slot; a request that reached its worker another way (none does)
    // waits here. Asked twice for a client that expects 100 Continue.
    if (qint64(*length) > FLimits.LargeBody && !current->HoldsLargeSlot) {
        if (!FLargeBodies->Acquire(FLimits, qint64(*length)))
            return busy();
        current->HoldsLargeSlot = true;
        current->LargeBytes = qint64(*length);
    }
    // The body's deadline runs from when it may be read.
    current->Stream->BeginBody(qint64(*length));
    return HandlerResponse::Unhandled;
}

} // namespace kferrox::servers
