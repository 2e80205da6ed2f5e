#include "servers/common/ConnectionPool.h"

#include "servers/common/ConnectionStream.h"
#include "servers/common/HttpServer.h"

#include <cerrno>
#include <limits>
#include <memory>
#include <string>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kferrox::servers {

namespace {

// Both the longest epoll_wait and the gap between sweeps, so an expired connection may outlive its
// deadline by about this much.
constexpr int kSweepMs = 250;
constexpr int kLingerMs = 1000;
constexpr unsigned char kTlsHandshakeRecord = 0x16;
const std::string &PlainHttpRefusal()
{
    // Built once, on first use. Content-Length comes from body.size(), which counts bytes: the
    // escaped accented letter is two bytes in UTF-8 and counts as two.
    static const std::string answer = [] {
        const std::string body = "Este servidor atiende solo HTTPS: use una direcci\xc3\xb3n https://\n";
        return "HTTP/1.1 400 Solo HTTPS\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }();
    return answer;
}

} // namespace

ConnectionPool::ConnectionPool(HttpServer &server, int workers) : FServer(server)
{
    FEpoll = ::epoll_create1(EPOLL_CLOEXEC);
    FWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    FBacklog = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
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
    ::close(FBacklog);
    ::close(FEpoll);
}

void ConnectionPool::enqueue(std::function<void()> task)
{
    bool backlog = false;
    {
        std::lock_guard lock(FJobsLock);
        FJobs.push_back(std::move(task));
        backlog = FIdle <= 0;
    }
    FJobsReady.notify_one();
    if (backlog) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(FBacklog, &one, sizeof one);
    }
}

// The order matters. The loop is joined first, so it can queue no further jobs; only then does
// FJobsDone let the workers leave, after they have emptied the queue. Those last jobs may still
// call Park, so FIncoming is cleared when the workers are gone. The exchange makes a second call,
// such as the destructor's, return at once.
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
    // Connections handed over after the loop ended close as they go.
    std::lock_guard lock(FIncomingLock);
    FIncoming.clear();
}

void ConnectionPool::Work()
{
    while (true) {
        std::function<void()> task;
        {
            std::unique_lock lock(FJobsLock);
            ++FIdle;
            FJobsReady.wait(lock, [this] { return FJobsDone || !FJobs.empty(); });
            --FIdle;
            if (FJobs.empty())
                return;
            task = std::move(FJobs.front());
            FJobs.pop_front();
            if (FJobs.empty()) {
                quint64 value;
                [[maybe_unused]] const ssize_t read = ::read(FBacklog, &value, sizeof value);
            }
        }
        task();
    }
}

void ConnectionPool::Park(Connection connection, QByteArray pending)
{
    {
        std::lock_guard lock(FIncomingLock);
        if (FStopping)
            return; // closed as it goes
        FIncoming.emplace_back(std::move(connection), std::move(pending));
    }
    // Written after the connection is in FIncoming, so the loop finds it there when it wakes.
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(FWake, &one, sizeof one);
}

void ConnectionPool::Loop()
{
    std::vector<epoll_event> events(512);
    qint64 nextSweep = SteadyMs() + kSweepMs;
    while (!FStopping) {
        // A failed wait, for instance one interrupted by a signal, gives -1: the loop below is
        // skipped and the sweep check still runs.
        const int count = ::epoll_wait(FEpoll, events.data(), int(events.size()), kSweepMs);
        for (int i = 0; i < count; ++i) {
            const int socket = events[size_t(i)].data.fd;
            if (socket == FWake) {
                quint64 value;
                // The first read resets the eventfd's counter to zero and the next fails with
                // EAGAIN, which ends the loop. This comes before the swap: a connection parked
                // after the swap writes again and causes another round, whereas draining
                // afterwards could swallow its wake-up.
                while (::read(FWake, &value, sizeof value) > 0) {
                }
                std::vector<std::pair<Connection, QByteArray>> incoming;
                {
                    std::lock_guard lock(FIncomingLock);
                    // Swapping keeps the lock short, so Park does not wait while the connections
                    // are adopted.
                    incoming.swap(FIncoming);
                }
                for (auto &[connection, bytes] : incoming)
                    Adopt(std::move(connection), std::move(bytes));
            } else {
                Ready(socket);
            }
        }
        if (SteadyMs() >= nextSweep) {
            Sweep();
            nextSweep = SteadyMs() + kSweepMs;
        }
    }
    FParked.clear();
}

void ConnectionPool::Adopt(Connection connection, QByteArray pending)
{
    const ConnectionLimits &limits = FServer.Limits();
    if (int(FParked.size()) >= limits.MaxConnections)
        return;
    const int socket = connection.Socket();
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = socket;
    if (::epoll_ctl(FEpoll, EPOLL_CTL_ADD, socket, &event) != 0)
        return;
    Parked &parked = FParked[socket];
    parked.Client = std::move(connection);
    parked.Events = event.events;
    // A handshake has the time of a header.
    const bool idle = pending.isEmpty() && parked.Client.Handshaken();
    parked.Deadline = SteadyMs() + (idle ? FServer.IdleTimeoutMs() : limits.HeaderTimeoutMs);
    parked.Bytes = std::move(pending);
    // A worker gave back a request whose body is still on its way.
    if (HasCompleteHeader(parked.Bytes) && !Advance(socket, parked))
        return;
    // Bytes waiting on the socket are reported by level-triggered epoll on the next round; bytes
    // TLS already decrypted are not, so they are taken now.
    if (parked.Client.HasBuffered())
        Ready(socket);
}

// Epoll is level-triggered and a socket is writable most of the time, so EPOLLOUT is watched only
// while TLS waits to write; left on, it would wake the loop round after round. An unchanged mask
// costs no system call.
void ConnectionPool::Watch(int socket, Parked &parked, quint32 events)
{
    if (parked.Events == events)
        return;
    epoll_event event{};
    event.events = events;
    event.data.fd = socket;
    ::epoll_ctl(FEpoll, EPOLL_CTL_MOD, socket, &event);
    parked.Events = events;
}

void ConnectionPool::Ready(int socket)
{
    const auto found = FParked.find(socket);
    if (found == FParked.end())
        return;
    Parked &parked = found->second;
    if (parked.SlotBytes >= 0 || parked.RoomBytes >= 0)
        return Release(socket); // only a hang-up or an error is watched for meanwhile
    if (parked.Lingering) {
        char discard[16 * 1024];
        ssize_t count;
        while ((count = ::recv(socket, discard, sizeof discard, MSG_DONTWAIT)) > 0) {
        }
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            Release(socket);
        return;
    }
    if (!parked.Client.Handshaken() && !Handshake(socket, parked))
        return;
    Receive(socket, parked);
}

// Returns true only when the handshake has just finished, and Ready then reads at once: the
// request may have come along with the last handshake bytes and already be inside OpenSSL, where
// epoll cannot see it.
bool ConnectionPool::Handshake(int socket, Parked &parked)
{
    if (!parked.Checked) {
        // A TLS client speaks first with a handshake record; anything else is most likely plain
        // HTTP, which hears in plain words what to use instead of a TLS alert it cannot read.
        unsigned char first = 0;
        // MSG_PEEK leaves the byte in the socket, since OpenSSL needs the whole record from its
        // start.
        const ssize_t count = ::recv(socket, &first, 1, MSG_PEEK | MSG_DONTWAIT);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return false;
        if (count <= 0) {
            Release(socket);
            return false;
        }
        parked.Checked = true;
        parked.Address = PeerAddress(socket);
        if (first != kTlsHandshakeRecord) {
            const std::string &answer = PlainHttpRefusal();
            ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            Linger(socket, parked);
            return false;
        }
    }
    switch (parked.Client.Handshake()) {
    case Connection::Io::Done:
        parked.Deadline = SteadyMs() + FServer.IdleTimeoutMs();
        Watch(socket, parked, EPOLLIN | EPOLLRDHUP);
        return true;
    case Connection::Io::WantRead:
        Watch(socket, parked, EPOLLIN | EPOLLRDHUP);
        return false;
    case Connection::Io::WantWrite:
        Watch(socket, parked, EPOLLOUT | EPOLLRDHUP);
        return false;
    default:
        // The text is empty when the peer merely went away, and then nothing is reported.
        if (!parked.Client.Error().isEmpty())
            FServer.ReportTlsRefusal(parked.Address, parked.Client.Error());
        Linger(socket, parked);
        return false;
    }
}

void ConnectionPool::Linger(int socket, Parked &parked)
{
    // What the client sent after its handshake (its request) is read and dropped for a moment:
    // closing with it unread would reset the alert or the answer before the client reads it.
    ::shutdown(socket, SHUT_WR);
    parked.Lingering = true;
    // Set once and not renewed by incoming data, so a client that keeps sending is still closed by
    // Sweep after about a second.
    parked.Deadline = SteadyMs() + kLingerMs;
    Watch(socket, parked, EPOLLIN | EPOLLRDHUP);
}

void ConnectionPool::Receive(int socket, Parked &parked)
{
    const ConnectionLimits &limits = FServer.Limits();
    char buffer[64 * 1024];
    while (true) {
        size_t count = 0;
        const Connection::Io io = parked.Client.Receive(buffer, sizeof buffer, count);
        if (io == Connection::Io::Done) {
            if (parked.Bytes.isEmpty())
                parked.Deadline = SteadyMs() + limits.HeaderTimeoutMs; // a request starts
            parked.Bytes.append(buffer, qsizetype(count));
            if (!Advance(socket, parked))
                return;
            continue;
        }
        if (io == Connection::Io::WantRead)
            return Watch(socket, parked, EPOLLIN | EPOLLRDHUP); // wait for more
        if (io == Connection::Io::WantWrite)
            return Watch(socket, parked, EPOLLOUT | EPOLLRDHUP); // TLS must answer first
        if (parked.RequestEnd >= 0)
            return CutBody(socket, parked); // the handler learns its body ended early
        return Release(socket);             // closed by the client, or broken
    }
}

bool ConnectionPool::Advance(int socket, Parked &parked)
{
    const ConnectionLimits &limits = FServer.Limits();
    if (parked.RequestEnd >= 0) {
        if (parked.Bytes.size() < parked.RequestEnd)
            return true;
        Dispatch(socket, parked, {});
        return false;
    }
    if (!HasCompleteHeader(parked.Bytes)) {
        if (parked.Bytes.size() > limits.MaxHeaderBytes) {
            static constexpr char kTooLarge[] = "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                                "Content-Length: 0\r\nConnection: close\r\n\r\n";
            size_t sent = 0;
            parked.Client.Send(kTooLarge, sizeof kTooLarge - 1, sent);
            Release(socket);
            return false;
        }
        return true;
    }
    const BodyPlan plan = PlanBody(parked.Bytes, limits, FServer.PayloadLimit());
    const qint64 now = SteadyMs();
    if (plan.Kind == BodyPlan::Large) {
        if (std::shared_ptr<LargeBodySlot> slot = FServer.TryLargeSlot(plan.Length)) {
            Dispatch(socket, parked, BodyAdmission{false, std::move(slot)});
            return false;
        }
        // Waits its turn here, holding no worker; the sweep tries again.
        parked.SlotBytes = plan.Length;
        parked.SlotDeadline =
            limits.BodyBudget > 0 ? now + limits.BodyWaitMs : std::numeric_limits<qint64>::max();
        Hold(socket, parked);
        return false;
    }
    if (plan.Kind == BodyPlan::Ready) {
        Dispatch(socket, parked, {});
        return false;
    }
    if (FBodyBytes > 0 && FBodyBytes + plan.Length > limits.LoopBodyBytes) {
        // The bodies being read take the room: this one waits, unread.
        parked.RoomBytes = plan.Length;
        parked.SlotDeadline = now + limits.BodyWaitMs;
        Hold(socket, parked);
        return false;
    }
    return StartBody(socket, parked);
}

void ConnectionPool::Hold(int socket, Parked &parked)
{
    parked.Deadline = std::numeric_limits<qint64>::max();
    Watch(socket, parked, EPOLLRDHUP);
}

bool ConnectionPool::StartBody(int socket, Parked &parked)
{
    const ConnectionLimits &limits = FServer.Limits();
    const BodyPlan plan = PlanBody(parked.Bytes, limits, FServer.PayloadLimit());
    const qint64 now = SteadyMs();
    // The body is read here to its end. A client that waits for 100 Continue hears it from here,
    // and its worker does not see the Expect line, so it is not said twice.
    qsizetype headerEnd = plan.HeaderEnd;
    if (plan.ExpectAt >= 0) {
        parked.Bytes.remove(plan.ExpectAt, plan.ExpectLength);
        headerEnd -= plan.ExpectLength;
        static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        size_t sent = 0;
        parked.Client.Send(kContinue, sizeof kContinue - 1, sent);
    }
    parked.RequestEnd = headerEnd + plan.Length;
    FBodyBytes += parked.RequestEnd;
    parked.Bytes.reserve(parked.RequestEnd);
    parked.Deadline = now + limits.BodyTimeoutMs + (plan.Length >> 20) * 1000;
    parked.WindowStart = now;
    parked.WindowFrom = parked.Bytes.size();
    if (parked.Bytes.size() >= parked.RequestEnd) {
        Dispatch(socket, parked, {});
        return false;
    }
    return true;
}

void ConnectionPool::Dispatch(int socket, Parked &parked, BodyAdmission admission)
{
    auto connection = std::make_shared<Connection>(std::move(parked.Client));
    QByteArray bytes = std::move(parked.Bytes);
    Release(socket);
    // The task gives its admission away: a slot it holds is the request's, not the task's.
    enqueue([this, connection, bytes = std::move(bytes), admission = std::move(admission)]() mutable {
        FServer.Serve(std::move(*connection), std::move(bytes), std::move(admission));
    });
}

void ConnectionPool::Release(int socket)
{
    ::epoll_ctl(FEpoll, EPOLL_CTL_DEL, socket, nullptr);
    const auto found = FParked.find(socket);
    if (found == FParked.end())
        return;
    if (found->second.RequestEnd >= 0)
        FBodyBytes -= found->second.RequestEnd;
    FParked.erase(found); // closes it unless it was handed on
}

void ConnectionPool::Sweep()
{
    const ConnectionLimits &limits = FServer.Limits();
    const qint64 now = SteadyMs();
    std::vector<int> expired;
    std::vector<int> cut;
    std::vector<int> waiting;
    std::vector<int> roomless;
    for (auto &[socket, parked] : FParked) {
        if (parked.SlotBytes >= 0) {
            waiting.push_back(socket);
        } else if (parked.RoomBytes >= 0) {
            roomless.push_back(socket);
        } else if (parked.RequestEnd >= 0) {
            // A body below the minimum pace (or the rest of it) over a whole window is cut.
            if (parked.Deadline <= now) {
                cut.push_back(socket);
            } else if (limits.BodyRateWindowMs > 0 && now - parked.WindowStart >= limits.BodyRateWindowMs) {
                const qint64 received = parked.Bytes.size() - parked.WindowFrom;
                if (received < qMin(limits.MinBodyBytes, parked.RequestEnd - parked.WindowFrom)) {
                    cut.push_back(socket);
                } else {
                    parked.WindowStart = now;
                    parked.WindowFrom = parked.Bytes.size();
                }
            }
        } else if (parked.Deadline <= now) {
            expired.push_back(socket);
        }
    }
    for (const int socket : expired)
        Release(socket);
    for (const int socket : cut)
        CutBody(socket, FParked[socket]);
    for (const int socket : waiting) {
        Parked &parked = FParked[socket];
        if (std::shared_ptr<LargeBodySlot> slot = FServer.TryLargeSlot(parked.SlotBytes))
            Dispatch(socket, parked, BodyAdmission{false, std::move(slot)});
        else if (parked.SlotDeadline <= now)
            Dispatch(socket, parked, BodyAdmission{false, nullptr, true});
    }
    for (const int socket : roomless) {
        Parked &parked = FParked[socket];
        if (FBodyBytes == 0 || FBodyBytes + parked.RoomBytes <= limits.LoopBodyBytes) {
            parked.RoomBytes = -1;
            Watch(socket, parked, EPOLLIN | EPOLLRDHUP);
            StartBody(socket, parked);
        } else if (parked.SlotDeadline <= now) {
            Dispatch(socket, parked, BodyAdmission{false, nullptr, true});
        }
    }
}

} // namespace kferrox::servers
