#include "servers/common/HttpServer.h"

#include "servers/common/ConnectionPool.h"
#include "servers/common/ConnectionStream.h"

#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kferrox::servers {

namespace {

// The request a worker is serving on this thread, for the check before routing.
struct CurrentRequest {
    ConnectionStream *Stream = nullptr;
    bool HoldsLargeSlot = false;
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

std::optional<quint64> ParseLength(const std::string &text)
{
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
    }
    return value;
}

// Closes a connection whose request body was refused unread: the answer goes first, then the
// client's remaining bytes are read and dropped for a moment, so a client still sending sees
// the answer instead of a reset.
void CloseAfterRefusal(int socket)
{
    ::shutdown(socket, SHUT_WR);
    const qint64 until = SteadyMs() + 2000;
    qint64 budget = 16 << 20;
    char buffer[64 * 1024];
    timeval wait{0, 200000};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    while (budget > 0 && SteadyMs() < until) {
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        budget -= count;
    }
    ::close(socket);
}

} // namespace

// A counting semaphore for requests with large bodies.
struct HttpServer::LargeBodies {
    std::mutex Lock;
    std::condition_variable Freed;
    int InUse = 0;

    void Acquire(int limit)
    {
        std::unique_lock lock(Lock);
        Freed.wait(lock, [&] { return InUse < limit; });
        ++InUse;
    }
    void Release()
    {
        {
            std::lock_guard lock(Lock);
            --InUse;
        }
        Freed.notify_one();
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

bool HttpServer::process_and_close_socket(socket_t sock)
{
    int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ConnectionPool *pool = FPool;
    if (!pool) {
        ::close(sock);
        return false;
    }
    pool->Park(sock, {});
    return true;
}

void HttpServer::Serve(int socket, QByteArray pending)
{
    ConnectionPool *pool = FPool;
    while (true) {
        ConnectionStream stream(socket, std::move(pending), FLimits);
        CurrentRequest current{&stream, false};
        tCurrent = &current;
        const bool stopping = !pool || pool->Stopping();
        bool closed = false;
        bool served = false;
        try {
            served = process_request(stream, stopping, closed, nullptr);
        } catch (...) {
            served = false;
        }
        tCurrent = nullptr;
        if (current.HoldsLargeSlot)
            FLargeBodies->Release();
        if (stream.MustClose()) {
            CloseAfterRefusal(socket);
            return;
        }
        if (!served || closed || stopping || stream.Broken()) {
            ::close(socket);
            return;
        }
        pending = stream.TakePending();
        if (!HasCompleteHeader(pending))
            break; // the next request (or its first bytes) waits in the event loop
    }
    pool->Park(socket, std::move(pending));
}

httplib::Server::HandlerResponse HttpServer::BeforeRouting(const httplib::Request &request,
                                                           httplib::Response &response)
{
    CurrentRequest *current = tCurrent;
    if (!current)
        return HandlerResponse::Unhandled;
    if (!request.has_header("Content-Length")) {
        if (request.has_header("Transfer-Encoding"))
            current->Stream->BeginBody(-1);
        return HandlerResponse::Unhandled;
    }
    const std::optional<quint64> length = ParseLength(request.get_header_value("Content-Length"));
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
    if (qint64(*length) > FLimits.LargeBody) {
        FLargeBodies->Acquire(FLimits.LargeBodySlots);
        current->HoldsLargeSlot = true;
    }
    // The body's deadline runs from when it may be read.
    current->Stream->BeginBody(qint64(*length));
    return HandlerResponse::Unhandled;
}

} // namespace kferrox::servers
