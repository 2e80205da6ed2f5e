#include "tests/support/FaultProxy.h"

#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kferrox::test {

namespace {

// What a request keeps for Requests(): its head and the start of its body, where the
// operation and the statement are.
constexpr qsizetype kKept = 4096;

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

// Reads more of the stream into `buffer`; false at its end or on an error.
bool ReadMore(int fd, QByteArray &buffer)
{
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer.append(chunk, got);
        return true;
    }
}

// The value of a header of `head` (without the request line), lower-cased; empty when absent.
QByteArray Header(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed().toLower();
    }
    return {};
}

// Where the request that starts `buffer` ends: -1 while it is incomplete, -2 for framing this
// proxy does not read.
qsizetype RequestEnd(const QByteArray &buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return -1;
    const QByteArray head = buffer.left(headEnd);
    qsizetype at = headEnd + 4;
    if (Header(head, "transfer-encoding").contains("chunked")) {
        for (;;) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", at);
            if (lineEnd < 0)
                return -1;
            bool ok = false;
            const qsizetype size =
                buffer.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok)
                return -2;
            at = lineEnd + 2;
            if (size == 0) {
                // Trailers, then an empty line.
                const qsizetype end = buffer.indexOf("\r\n\r\n", at - 2);
                return end < 0 ? -1 : end + 4;
            }
            if (buffer.size() < at + size + 2)
                return -1;
            at += size + 2;
        }
    }
    const QByteArray length = Header(head, "content-length");
    const qsizetype body = length.isEmpty() ? 0 : length.toLongLong();
    return buffer.size() < at + body ? -1 : at + body;
}

// The request with "Connection: close" in place of any Connection header of its own.
QByteArray WithClose(const QByteArray &request)
{
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    QList<QByteArray> lines = request.left(headEnd).split('\n');
    QByteArray head;
    for (const QByteArray &line : lines)
        if (!line.trimmed().toLower().startsWith("connection:"))
            head += line + '\n';
    head += "Connection: close\r\n\r\n";
    return head + request.mid(headEnd + 4);
}

} // namespace

struct FaultProxy::Link {
    int Client = -1;
    int Server = -1;
    std::mutex Mutex;
    std::condition_variable Answered;
    bool Swallow = false; // the answer to the request in flight is dropped
    bool AnswerSeen = false;
    bool ServerEnded = false;

    void Close()
    {
        ::shutdown(Client, SHUT_RDWR);
        ::shutdown(Server, SHUT_RDWR);
    }
};

FaultProxy::FaultProxy(quint16 upstreamPort) : FUpstream(upstreamPort) {}

FaultProxy::~FaultProxy()
{
    Stop();
}

bool FaultProxy::Start()
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(FListen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(FListen, 128) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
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
    FStopping = true;
    // Wakes the accept() and every recv() of the links.
    ::shutdown(FListen, SHUT_RDWR);
    FAcceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(FMutex);
        for (const std::shared_ptr<Link> &link : FLinks) {
            link->Close();
            std::lock_guard linkLock(link->Mutex);
            link->ServerEnded = true;
            link->Answered.notify_all();
        }
        threads.swap(FThreads);
    }
    for (std::thread &thread : threads)
        thread.join();
    for (const std::shared_ptr<Link> &link : FLinks) {
        ::close(link->Client);
        ::close(link->Server);
    }
    FLinks.clear();
    ::close(FListen);
    FListen = -1;
}

void FaultProxy::AddRule(const Rule &rule)
{
    std::lock_guard lock(FMutex);
    FTurns.push_back({rule, 0, std::mt19937(rule.Seed)});
}

void FaultProxy::ClearRules()
{
    std::lock_guard lock(FMutex);
    FTurns.clear();
}

int FaultProxy::Requests(const QByteArray &match) const
{
    std::lock_guard lock(FMutex);
    int count = 0;
    for (const QByteArray &request : FForwarded)
        count += match.isEmpty() || request.contains(match) ? 1 : 0;
    return count;
}

bool FaultProxy::FaultFor(const QByteArray &request, Rule &fault)
{
    std::lock_guard lock(FMutex);
    FForwarded.push_back(request.left(kKept));
    bool found = false;
    for (Turn &turn : FTurns) {
        if (!turn.R.Match.isEmpty() && !request.contains(turn.R.Match))
            continue;
        ++turn.Seen;
        const bool itsTurn = turn.R.Nth > 0
                                 ? turn.Seen >= turn.R.Nth && turn.Seen < turn.R.Nth + turn.R.Count
                                 : std::uniform_real_distribution<double>(0, 1)(turn.Draws) < turn.R.Rate;
        if (itsTurn && !found) {
            fault = turn.R;
            found = true;
        }
    }
    if (found)
        ++FFaults;
    return found;
}

void FaultProxy::Accept()
{
    while (!FStopping) {
        const int client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        auto link = std::make_shared<Link>();
        link->Client = client;
        link->Server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(FUpstream);
        if (::connect(link->Server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            link->Close(); // the client sees the server as down
        std::lock_guard lock(FMutex);
        if (FStopping) {
            link->Close();
            ::close(link->Client);
            ::close(link->Server);
            return;
        }
        FLinks.push_back(link);
        FThreads.emplace_back([this, link] { Serve(link); });
        FThreads.emplace_back([this, link] { Answer(link); });
    }
}

void FaultProxy::Serve(const std::shared_ptr<Link> &link)
{
    QByteArray buffer;
    for (;;) {
        qsizetype end = RequestEnd(buffer);
        while (end == -1) {
            if (!ReadMore(link->Client, buffer)) {
                // The client is done: let the server finish what it was sent.
                ::shutdown(link->Server, SHUT_WR);
                return;
            }
            end = RequestEnd(buffer);
        }
        if (end == -2) {
            link->Close();
            return;
        }
        QByteArray request = buffer.left(end);
        buffer.remove(0, end);
        if (FCloseAfterAnswer)
            request = WithClose(request);
        Rule fault;
        if (!FaultFor(request, fault)) {
            if (!SendAll(link->Server, request.constData(), request.size()))
                return link->Close();
            continue;
        }
        switch (fault.Action) {
        case Fault::Delay:
            std::this_thread::sleep_for(std::chrono::milliseconds(fault.DelayMs));
            if (!SendAll(link->Server, request.constData(), request.size()))
                return link->Close();
            continue;
        case Fault::CutRequest:
            SendAll(link->Server, request.constData(), request.size() / 2);
            return link->Close();
        case Fault::DropAnswer: {
            std::unique_lock lock(link->Mutex);
            link->Swallow = true;
            lock.unlock();
            SendAll(link->Server, request.constData(), request.size());
            lock.lock();
            // The server has done the work once its answer starts.
            link->Answered.wait_for(lock, std::chrono::seconds(60),
                                    [&] { return link->AnswerSeen || link->ServerEnded; });
            lock.unlock();
            return link->Close();
        }
        }
    }
}

void FaultProxy::Answer(const std::shared_ptr<Link> &link)
{
    QByteArray buffer;
    for (;;) {
        buffer.clear();
        const bool more = ReadMore(link->Server, buffer);
        std::unique_lock lock(link->Mutex);
        if (!more) {
            link->ServerEnded = true;
            link->Answered.notify_all();
            lock.unlock();
            ::shutdown(link->Client, SHUT_WR);
            return;
        }
        if (link->Swallow) {
            link->AnswerSeen = true;
            link->Answered.notify_all();
            continue;
        }
        lock.unlock();
        if (!SendAll(link->Client, buffer.constData(), buffer.size())) {
            link->Close();
            return;
        }
    }
}

} // namespace kferrox::test
