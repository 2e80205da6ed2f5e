#include "tests/support/FaultProxy.h"

#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kferrox::test {

namespace {

constexpr qsizetype kMatchedBody = 4096;

int ConnectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

qint64 ContentLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.toLower().startsWith("content-length:"))
            return trimmed.mid(15).trimmed().toLongLong();
    }
    return 0;
}

// The requests of one client connection as their bytes pass.
struct RequestReader {
    QByteArray Head;
    QByteArray Seen; // head and the first bytes of the body, for matching
    bool InBody = false;
    qint64 BodyLeft = 0;
    qint64 BodySize = 0;
};

} // namespace

FaultProxy::~FaultProxy()
{
    Stop();
}

bool FaultProxy::Start(quint16 target)
{
    FTarget = target;
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0)
        return false;
    const int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(FListen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(FListen, 64) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(FListen);
        FListen = -1;
        return false;
    }
    FPort = ntohs(address.sin_port);
    FAcceptor = std::thread([this] { Accept(); });
    return true;
}

void FaultProxy::Stop()
{
    if (FListen < 0)
        return;
    FStop = true;
    FAcceptor.join();
    ::close(FListen);
    FListen = -1;
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(FMutex);
        connections.swap(FConnections);
    }
    for (std::thread &connection : connections)
        connection.join();
}

void FaultProxy::Arm(Fault fault, const QByteArray &match, int nth, int count)
{
    std::lock_guard lock(FMutex);
    FRule = {true, fault, match, FMatched.load() + nth, FMatched.load() + nth + count - 1};
}

void FaultProxy::Disarm()
{
    std::lock_guard lock(FMutex);
    FRule.Armed = false;
}

bool FaultProxy::Meets(const QByteArray &text, bool headOnly, Fault &fault)
{
    std::lock_guard lock(FMutex);
    if (!FRule.Armed || (headOnly != (FRule.Kind == Fault::CutRequest)) || !text.contains(FRule.Match))
        return false;
    const int number = ++FMatched;
    if (number < FRule.From || number > FRule.To)
        return false;
    fault = FRule.Kind;
    ++FFaulted;
    return true;
}

void FaultProxy::Accept()
{
    while (!FStop) {
        pollfd waiting{FListen, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard lock(FMutex);
        FConnections.emplace_back([this, client] { Serve(client); });
    }
}

void FaultProxy::Serve(int client)
{
    const int server = ConnectTo(FTarget);
    if (server < 0) {
        ::close(client);
        return;
    }
    RequestReader request;
    enum class State { Passing, Dropping, Holding } state = State::Passing;
    auto droppingSince = std::chrono::steady_clock::time_point();
    bool answerStarted = false;
    char buffer[65536];
    bool open = true;
    while (open && !FStop) {
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        const int ready = ::poll(fds, 2, 50);
        if (state == State::Dropping && answerStarted &&
            std::chrono::steady_clock::now() - droppingSince > std::chrono::milliseconds(300))
            break; // the answer was produced and thrown away: the client sees the connection close
        if (ready <= 0)
            continue;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            if (state == State::Passing) {
                if (!SendAll(client, buffer, n))
                    break;
            } else if (!answerStarted) {
                answerStarted = true;
                droppingSince = std::chrono::steady_clock::now();
            }
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            qsizetype at = 0;
            while (at < n && open) {
                if (!request.InBody) {
                    // The head, up to its blank line.
                    const qsizetype before = request.Head.size();
                    request.Head.append(buffer + at, n - at);
                    const qsizetype end = request.Head.indexOf("\r\n\r\n");
                    if (end < 0) {
                        open = SendAll(server, buffer + at, n - at);
                        at = n;
                        break;
                    }
                    const qsizetype taken = end + 4 - before;
                    request.Head.truncate(end + 4);
                    request.Seen = request.Head;
                    request.BodySize = request.BodyLeft = ContentLength(request.Head);
                    request.InBody = true;
                    Fault fault;
                    if (Meets(request.Head, true, fault)) {
                        // Cut: the head and half the body go, then nothing more.
                        SendAll(server, buffer + at, taken);
                        at += taken;
                        const qsizetype half = qMin<qsizetype>(request.BodySize / 2, n - at);
                        SendAll(server, buffer + at, half);
                        open = false;
                        break;
                    }
                    if (!SendAll(server, buffer + at, taken))
                        open = false;
                    at += taken;
                }
                if (request.InBody) {
                    const qsizetype part = qsizetype(qMin<qint64>(request.BodyLeft, n - at));
                    if (request.Seen.size() < request.Head.size() + kMatchedBody)
                        request.Seen.append(buffer + at, qMin<qsizetype>(part, kMatchedBody));
                    if (part > 0 && !SendAll(server, buffer + at, part))
                        open = false;
                    at += part;
                    request.BodyLeft -= part;
                    if (request.BodyLeft == 0) {
                        Fault fault;
                        if (Meets(request.Seen, false, fault))
                            state = fault == Fault::Stall ? State::Holding : State::Dropping;
                        request = RequestReader();
                    }
                }
            }
        }
    }
    ::close(server);
    ::close(client);
}

} // namespace kferrox::test
