#include "servers/common/HttpServer.h"

#include "servers/common/ConnectionPool.h"
#include "servers/common/ConnectionStream.h"
#include "servers/common/TlsContext.h"

#include <arpa/inet.h>
#include <chrono>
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
    std::shared_ptr<LargeBodySlot> Slot;
    bool SlotRefused = false;
    // httplib asks before routing and, for a client that expects 100 Continue, before that too:
    // the request is judged once.
    bool Checked = false;
};
// Set by Serve around process_request and null otherwise. It points at a local of Serve's loop, so
// it must be cleared before that loop turn ends.
thread_local CurrentRequest *tCurrent = nullptr;

// Lets as many connections open as the system allows this process.
void RaiseDescriptorLimit()
{
    // Only the soft limit moves, up to the hard one, which needs no privilege. A failure is
    // ignored and the process keeps the limit it had.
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
    // Three bounds end the draining: two seconds in all, 16 MiB (256 full buffers), or 200 ms
    // without data. A client that never stops sending cannot keep the worker here.
    qint64 budget = 16 << 20;
    char buffer[64 * 1024];
    while (budget > 0 && SteadyMs() < until) {
        pollfd entry{socket, POLLIN, 0};
        if (::poll(&entry, 1, 200) <= 0)
            break;
        // Read straight from the socket even under TLS: the bytes are thrown away, so they need no
        // decrypting.
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count <= 0)
            break;
        budget -= count;
    }
    connection.Drop();
}

} // namespace

// The slots and the byte budget of requests with large bodies. Only the event loop takes a
// slot, never waiting; a slot goes back when its LargeBodySlot goes.
struct HttpServer::LargeBodies {
    std::mutex Lock;
    // InUse and Bytes change together and only under Lock; Bytes sums the declared lengths, not
    // what has arrived.
    int InUse = 0;
    qint64 Bytes = 0;

    bool TryAcquire(const ConnectionLimits &limits, qint64 bytes)
    {
        std::lock_guard lock(Lock);
        const bool fits = InUse < limits.LargeBodySlots &&
                          (limits.BodyBudget <= 0 || InUse == 0 || Bytes + bytes <= limits.BodyBudget);
        if (!fits)
            return false;
        ++InUse;
        Bytes += bytes;
        return true;
    }
    void Release(qint64 bytes)
    {
        std::lock_guard lock(Lock);
        --InUse;
        Bytes -= bytes;
    }
};

class LargeBodySlot {
public:
    LargeBodySlot(std::shared_ptr<HttpServer::LargeBodies> bodies, qint64 bytes)
        : FBodies(std::move(bodies)), FBytes(bytes)
    {
    }
    ~LargeBodySlot() { FBodies->Release(FBytes); }
    LargeBodySlot(const LargeBodySlot &) = delete;
    LargeBodySlot &operator=(const LargeBodySlot &) = delete;

private:
    std::shared_ptr<HttpServer::LargeBodies> FBodies;
    qint64 FBytes;
};

HttpServer::HttpServer(int workers) : FWorkers(workers), FLargeBodies(std::make_shared<LargeBodies>())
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

// Defined here, where LargeBodies is a complete type, because the unique_ptr needs that to delete
// it.
HttpServer::~HttpServer() = default;

void HttpServer::WidenBacklog()
{
    // A second listen() on a socket that already listens only changes its backlog. Before a bind
    // there is no socket and nothing happens.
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
    // Stays "?" when getpeername fails or the address is neither IPv4 nor IPv6.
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

std::shared_ptr<LargeBodySlot> HttpServer::TryLargeSlot(qint64 bytes)
{
    if (!FLargeBodies->TryAcquire(FLimits, bytes))
        return nullptr;
    return std::make_shared<LargeBodySlot>(FLargeBodies, bytes);
}

ServerOccupancy HttpServer::Occupancy()
{
    ServerOccupancy occupancy;
    {
        std::lock_guard lock(FLargeBodies->Lock);
        occupancy.LargeSlots = FLargeBodies->InUse;
        occupancy.LargeBytes = FLargeBodies->Bytes;
    }
    {
        std::lock_guard lock(FAddressLock);
        for (const int open : std::as_const(FPerAddress))
            occupancy.Connections += open;
    }
    if (const ConnectionPool *pool = FPool)
        occupancy.LoopBodyBytes = pool->LoopBodyBytes();
    return occupancy;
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
    // the connections of all the others. A trusted proxy brings every client behind it.
    const QString address = PeerAddress(sock);
    const bool capped = FLimits.MaxPerAddress > 0 && !FProxies.Trusts(address);
    {
        std::lock_guard lock(FAddressLock);
        int &open = FPerAddress[address];
        if (capped && open >= FLimits.MaxPerAddress) {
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
        CurrentRequest current{&stream, std::move(admission.Slot), admission.SlotRefused};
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
        current.Slot.reset(); // the next request on this connection takes a slot of its own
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
    if (!current || current->Checked)
        return HandlerResponse::Unhandled;
    current->Checked = true;
    const auto refuse = [&](int status, const std::string &text) {
        response.status = status;
        response.set_header("Connection", "close");
        if (status == 503)
            response.set_header("Retry-After", "5");
        response.set_content(text, "text/plain; charset=utf-8");
        current->Stream->SetMustClose();
        return HandlerResponse::Handled;
    };
    // No slot, or no room in the event loop, came for the body within the wait: answered unread.
    if (current->SlotRefused)
        return refuse(503, "The server is busy with other large requests; try again in a few seconds\n");
    const size_t lengths = request.get_header_value_count("Content-Length");
    const bool chunked = request.has_header("Transfer-Encoding");
    // A body whose length the header gives two ways could be read two ways, by the event loop and
    // by httplib.
    if (lengths > 0 && chunked)
        return refuse(400, "Content-Length and Transfer-Encoding cannot go together\n");
    for (size_t i = 1; i < lengths; ++i)
        if (request.get_header_value("Content-Length", i) != request.get_header_value("Content-Length"))
            return refuse(400, "The Content-Length values differ\n");
    std::optional<quint64> length;
    if (lengths > 0) {
        length = ParseContentLength(QByteArrayView(request.get_header_value("Content-Length")));
        if (!length)
            return refuse(400, "Content-Length is not a number\n");
        if (*length > payload_max_length_)
            return refuse(413, "The request body is larger than this server accepts (" +
                                   std::to_string(payload_max_length_) + " bytes)\n");
    }
    // A body its worker reads needs the slot the event loop took for it. Without one, the loop read
    // the header otherwise than httplib does: refused, never read on a worker without a slot.
    const bool workerReads = chunked || (length && qint64(*length) > FLimits.LargeBody);
    if (workerReads && !current->Slot)
        return refuse(400, "The request header is malformed\n");
    // The body's deadline runs from when it may be read.
    if (chunked)
        current->Stream->BeginBody(-1);
    else if (length)
        current->Stream->BeginBody(qint64(*length));
    return HandlerResponse::Unhandled;
}

} // namespace kferrox::servers
