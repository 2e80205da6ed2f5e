#include "servers/common/ConnectionPool.h"

#include "servers/common/ConnectionStream.h"
#include "servers/common/HttpServer.h"

#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kferrox::servers {

namespace {
constexpr int kSweepMs = 250;
} // namespace

ConnectionPool::ConnectionPool(HttpServer &server, int workers) : FServer(server)
{
    FEpoll = ::epoll_create1(EPOLL_CLOEXEC);
    FWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = FWake;
    ::epoll_ctl(FEpoll, EPOLL_CTL_ADD, FWake, &event);
    FLoop = std::thread([this] { Loop(); });
    for (int i = 0; i < workers; ++i)
        FWorkers.emplace_back([this] { Work(); });
}

ConnectionPool::~ConnectionPool()
{
    shutdown();
    FServer.FPool = nullptr;
    ::close(FWake);
    ::close(FEpoll);
}

void ConnectionPool::enqueue(std::function<void()> task)
{
    {
        std::lock_guard lock(FJobsLock);
        FJobs.push_back(std::move(task));
    }
    FJobsReady.notify_one();
}

void ConnectionPool::shutdown()
{
    if (FStopping.exchange(true))
        return;
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(FWake, &one, sizeof one);
    FLoop.join();
    {
        std::lock_guard lock(FJobsLock);
        FJobsDone = true;
    }
    FJobsReady.notify_all();
    for (std::thread &worker : FWorkers)
        worker.join();
    // Connections handed over after the loop ended.
    std::lock_guard lock(FIncomingLock);
    for (const auto &[socket, bytes] : FIncoming)
        ::close(socket);
    FIncoming.clear();
}

void ConnectionPool::Work()
{
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(FJobsLock);
            FJobsReady.wait(lock, [this] { return FJobsDone || !FJobs.empty(); });
            if (FJobs.empty())
                return;
            task = std::move(FJobs.front());
            FJobs.pop_front();
        }
        task();
    }
}

void ConnectionPool::Park(int socket, QByteArray pending)
{
    {
        std::lock_guard lock(FIncomingLock);
        if (!FStopping) {
            FIncoming.emplace_back(socket, std::move(pending));
            socket = -1;
        }
    }
    if (socket >= 0) {
        ::close(socket);
        return;
    }
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(FWake, &one, sizeof one);
}

void ConnectionPool::Loop()
{
    std::vector<epoll_event> events(512);
    qint64 nextSweep = SteadyMs() + kSweepMs;
    while (!FStopping) {
        const int count = ::epoll_wait(FEpoll, events.data(), int(events.size()), kSweepMs);
        for (int i = 0; i < count; ++i) {
            const int socket = events[size_t(i)].data.fd;
            if (socket == FWake) {
                quint64 value;
                while (::read(FWake, &value, sizeof value) > 0) {
                }
                std::vector<std::pair<int, QByteArray>> incoming;
                {
                    std::lock_guard lock(FIncomingLock);
                    incoming.swap(FIncoming);
                }
                for (auto &[fd, bytes] : incoming)
                    Adopt(fd, std::move(bytes));
            } else {
                Receive(socket);
            }
        }
        if (SteadyMs() >= nextSweep) {
            Sweep();
            nextSweep = SteadyMs() + kSweepMs;
        }
    }
    for (const auto &[socket, parked] : FParked)
        ::close(socket);
    FParked.clear();
}

void ConnectionPool::Adopt(int socket, QByteArray pending)
{
    const ConnectionLimits &limits = FServer.Limits();
    if (int(FParked.size()) >= limits.MaxConnections) {
        ::close(socket);
        return;
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = socket;
    if (::epoll_ctl(FEpoll, EPOLL_CTL_ADD, socket, &event) != 0) {
        ::close(socket);
        return;
    }
    Parked &parked = FParked[socket];
    parked.Deadline = SteadyMs() + (pending.isEmpty() ? FServer.IdleTimeoutMs() : limits.HeaderTimeoutMs);
    parked.Bytes = std::move(pending);
    // Bytes may already be waiting: level-triggered epoll reports them on the next round.
}

void ConnectionPool::Receive(int socket)
{
    const auto found = FParked.find(socket);
    if (found == FParked.end())
        return;
    Parked &parked = found->second;
    const ConnectionLimits &limits = FServer.Limits();
    char buffer[64 * 1024];
    while (true) {
        const ssize_t count = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0) {
            if (parked.Bytes.isEmpty())
                parked.Deadline = SteadyMs() + limits.HeaderTimeoutMs; // a request starts
            parked.Bytes.append(buffer, qsizetype(count));
            if (HasCompleteHeader(parked.Bytes))
                break;
            if (parked.Bytes.size() > limits.MaxHeaderBytes) {
                static constexpr char kTooLarge[] = "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                                    "Content-Length: 0\r\nConnection: close\r\n\r\n";
                ::send(socket, kTooLarge, sizeof kTooLarge - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                return Release(socket, true);
            }
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;                   // wait for more
        return Release(socket, true); // closed by the client, or broken
    }
    QByteArray bytes = std::move(parked.Bytes);
    Release(socket, false);
    enqueue([this, socket, bytes = std::move(bytes)]() mutable { FServer.Serve(socket, std::move(bytes)); });
}

void ConnectionPool::Release(int socket, bool close)
{
    ::epoll_ctl(FEpoll, EPOLL_CTL_DEL, socket, nullptr);
    FParked.erase(socket);
    if (close)
        ::close(socket);
}

void ConnectionPool::Sweep()
{
    const qint64 now = SteadyMs();
    std::vector<int> expired;
    for (const auto &[socket, parked] : FParked) {
        if (parked.Deadline <= now)
            expired.push_back(socket);
    }
    for (const int socket : expired)
        Release(socket, true);
}

} // namespace kferrox::servers
