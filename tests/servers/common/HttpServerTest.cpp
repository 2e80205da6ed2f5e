#include "servers/common/HttpServer.h"
#include "servers/common/ConnectionStream.h"
#include "servers/common/HttpServing.h"
#include "servers/common/RequestLog.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kferrox::servers {
namespace {

using namespace Qt::StringLiterals;

// A raw loopback connection, closed when it goes.
class RawConnection {
public:
    // From `source` (another loopback address stands for another machine).
    explicit RawConnection(quint16 port, const char *source = nullptr)
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (source) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &from.sin_addr);
            if (::bind(FSocket, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0)
                return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Connected = ::connect(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(FSocket); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    void Send(const std::string &bytes) const
    {
        ASSERT_EQ(::send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    void EndSending() const { ::shutdown(FSocket, SHUT_WR); }
    // What arrives until the server closes, or until `timeoutMs` passes without a byte.
    std::string ReadUntilClosed(int timeoutMs, bool *closed = nullptr) const
    {
        std::string text;
        char buffer[4096];
        while (true) {
            pollfd entry{FSocket, POLLIN, 0};
            if (::poll(&entry, 1, timeoutMs) <= 0)
                break;
            const ssize_t count = ::recv(FSocket, buffer, sizeof buffer, 0);
            if (count <= 0) {
                if (closed)
                    *closed = true;
                return text;
            }
            text.append(buffer, size_t(count));
        }
        if (closed)
            *closed = false;
        return text;
    }
    // One answer of a request sent with a Content-Length, read up to its end.
    std::string ReadAnswer(int timeoutMs) const
    {
        std::string text;
        char buffer[4096];
        while (true) {
            const size_t end = text.find("\r\n\r\n");
            if (end != std::string::npos) {
                const size_t at = text.find("Content-Length: ");
                const size_t length = at == std::string::npos ? 0 : std::stoul(text.substr(at + 16));
                if (text.size() >= end + 4 + length)
                    return text;
            }
            pollfd entry{FSocket, POLLIN, 0};
            if (::poll(&entry, 1, timeoutMs) <= 0)
                return text;
            const ssize_t count = ::recv(FSocket, buffer, sizeof buffer, 0);
            if (count <= 0)
                return text;
            text.append(buffer, size_t(count));
        }
    }
    int Socket() const { return FSocket; }
    bool Connected = false;

private:
    int FSocket = -1;
};

std::string Post(const std::string &body, const std::string &extraHeaders = {})
{
    return "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extraHeaders + "\r\n" + body;
}

// An HttpServer with two workers on a free loopback port, stopped when the test ends. /echo
// answers the body it read; /upload records whether its reader saw the whole body; /hold keeps
// its worker until the test lets it go (or for 10 s).
class HttpServerTest : public ::testing::Test {
protected:
    void Start(const std::function<void(ConnectionLimits &)> &tune = {})
    {
        FServer.SetWorkers(2);
        FServer.set_payload_max_length(1 << 20);
        if (tune)
            tune(FServer.Limits());
        FServer.Post("/echo", [this](const httplib::Request &request, httplib::Response &response) {
            ++Handled;
            response.set_content(request.body, "text/plain");
        });
        FServer.Post("/upload", [this](const httplib::Request &, httplib::Response &response,
                                       const httplib::ContentReader &reader) {
            ++Handled;
            size_t received = 0;
            const bool complete = reader([&](const char *, size_t length) {
                received += length;
                return true;
            });
            ReaderComplete = complete;
            response.set_content(complete ? "stored" : "refused", "text/plain");
        });
        FServer.Post("/hold", [this](const httplib::Request &, httplib::Response &response) {
            Holding = true;
            for (int i = 0; i < 1000 && !Release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.set_content("released", "text/plain");
        });
        UseServerSocketDefaults(FServer);
        const int port = FServer.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        Port = quint16(port);
        FServer.WidenBacklog();
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void TearDown() override
    {
        Release = true;
        if (FThread.joinable()) {
            FServer.stop();
            FThread.join();
        }
    }

    HttpServer FServer;
    std::thread FThread;
    quint16 Port = 0;
    std::atomic<int> Handled{0};
    std::atomic<bool> ReaderComplete{true};
    std::atomic<bool> Holding{false};
    std::atomic<bool> Release{false};
};

TEST_F(HttpServerTest, ABodyOverTheLimitIsRefusedBeforeItIsSent)
{
    Start();
    for (const std::string expect : {"", "Expect: 100-continue\r\n"}) {
        RawConnection client(Port);
        ASSERT_TRUE(client.Connected);
        // Only the header goes: a server that waited to read the body would never answer.
        client.Send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10737418240\r\n" + expect +
                    "\r\n");
        bool closed = false;
        const std::string answer = client.ReadUntilClosed(5000, &closed);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer;
        EXPECT_TRUE(closed);
    }
    EXPECT_EQ(Handled, 0);
}

TEST_F(HttpServerTest, ABodyShorterThanItsLengthIsNotTakenAsWhole)
{
    Start([](ConnectionLimits &limits) { limits.BodyTimeoutMs = 300; });
    {
        // The client stops sending and closes its side.
        RawConnection client(Port);
        client.Send("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'a'));
        client.EndSending();
        client.ReadUntilClosed(5000);
        EXPECT_FALSE(ReaderComplete);
    }
    ReaderComplete = true;
    {
        // The client stalls with the connection open: the body timeout ends the wait.
        RawConnection client(Port);
        client.Send("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'a'));
        bool closed = false;
        client.ReadUntilClosed(5000, &closed);
        EXPECT_TRUE(closed);
        EXPECT_FALSE(ReaderComplete);
    }
    EXPECT_EQ(Handled, 2);
}

TEST_F(HttpServerTest, SlowHeadersAreCutAndHoldNoWorker)
{
    Start([](ConnectionLimits &limits) { limits.HeaderTimeoutMs = 400; });
    // More half-sent headers than workers: none of them may take a worker.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 6; ++i) {
        slow.push_back(std::make_unique<RawConnection>(Port));
        slow.back()->Send("POST /echo HTTP/1.1\r\nHost: x\r\n");
    }
    RawConnection caller(Port);
    caller.Send(Post("ping"));
    const std::string answer = caller.ReadAnswer(3000);
    EXPECT_NE(answer.find("\r\n\r\nping"), std::string::npos) << answer;
    for (const auto &connection : slow) {
        bool closed = false;
        connection->ReadUntilClosed(5000, &closed);
        EXPECT_TRUE(closed); // cut after the header timeout
    }
}

TEST_F(HttpServerTest, IdleKeptAliveConnectionsDoNotStarveACaller)
{
    Start();
    // Many more kept-alive clients than workers, each idle after its first answer.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<RawConnection>(Port));
        idle.back()->Send(Post("hello"));
        ASSERT_NE(idle.back()->ReadAnswer(3000).find("hello"), std::string::npos) << i;
    }
    RawConnection caller(Port);
    for (int call = 0; call < 20; ++call) {
        const std::string body = "call " + std::to_string(call);
        caller.Send(Post(body));
        ASSERT_NE(caller.ReadAnswer(3000).find("\r\n\r\n" + body), std::string::npos) << call;
    }
    // And every idle connection still serves its next request on the same connection.
    for (const auto &connection : idle) {
        connection->Send(Post("again"));
        EXPECT_NE(connection->ReadAnswer(3000).find("again"), std::string::npos);
    }
    // Two requests in one send are both answered, in order.
    caller.Send(Post("first") + Post("second"));
    std::string both = caller.ReadAnswer(3000);
    both += caller.ReadUntilClosed(300);
    EXPECT_LT(both.find("first"), both.find("second")) << both;
}

TEST_F(HttpServerTest, AWorkerWaitingForItsClientsNextCallGivesWayToOthers)
{
    // A worker would wait a minute on its connection for the client's next request.
    Start([](ConnectionLimits &limits) { limits.LingerMs = 60000; });
    RawConnection first(Port);
    first.Send(Post("first"));
    ASSERT_NE(first.ReadAnswer(3000).find("\r\n\r\nfirst"), std::string::npos);
    // The other worker is kept busy...
    RawConnection holder(Port);
    holder.Send("POST /hold HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    for (int i = 0; i < 500 && !Holding; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Holding);
    // ...so a new caller is served by the waiting one, at once.
    RawConnection caller(Port);
    caller.Send(Post("caller"));
    EXPECT_NE(caller.ReadAnswer(3000).find("\r\n\r\ncaller"), std::string::npos);
    EXPECT_FALSE(Release);
    // The first client's connection still serves its next call.
    first.Send(Post("again"));
    EXPECT_NE(first.ReadAnswer(3000).find("\r\n\r\nagain"), std::string::npos);
    Release = true;
    EXPECT_NE(holder.ReadAnswer(5000).find("released"), std::string::npos);
}

TEST_F(HttpServerTest, SlowBodiesHoldNoWorker)
{
    Start();
    // Many more bodies than workers, each stopped after its first byte.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<RawConnection>(Port));
        slow.back()->Send("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 8000000\r\n\r\n{");
    }
    RawConnection caller(Port);
    caller.Send(Post("ping"));
    EXPECT_NE(caller.ReadAnswer(3000).find("\r\n\r\nping"), std::string::npos);
    // A client that waits for 100 Continue is told so by the event loop, once, then sends its body.
    RawConnection expecting(Port);
    expecting.Send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
    const std::string go = expecting.ReadUntilClosed(500);
    EXPECT_EQ(go, "HTTP/1.1 100 Continue\r\n\r\n");
    expecting.Send("hello");
    EXPECT_NE(expecting.ReadAnswer(3000).find("\r\n\r\nhello"), std::string::npos);
    EXPECT_EQ(Handled, 2); // the slow bodies reached no handler
}

struct PaceCase {
    const char *name;
    qint64 largeBody; // above this, the body is read by its worker
    int pauseMs;      // between the body's pieces of 100 bytes
    bool cut;
};

class BodyPaceTest : public HttpServerTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(BodyPaceTest, ABodyBelowTheMinimumPaceIsCut)
{
    const PaceCase &c = GetParam();
    Start([&](ConnectionLimits &limits) {
        limits.LargeBody = c.largeBody;
        limits.BodyRateWindowMs = 400;
        limits.MinBodyBytes = 1000;
    });
    RawConnection client(Port);
    client.Send("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 2000\r\n\r\n");
    ReaderComplete = false;
    const qint64 started = SteadyMs();
    for (int piece = 0; piece < 20; ++piece) {
        if (::send(client.Socket(), std::string(100, 'a').data(), 100, MSG_NOSIGNAL) != 100)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
    }
    const std::string answer = client.ReadAnswer(5000);
    if (c.cut) {
        EXPECT_EQ(answer.find("stored"), std::string::npos) << answer;
        EXPECT_LT(SteadyMs() - started, 2500); // well before its 20 pieces would have ended
    } else {
        EXPECT_NE(answer.find("stored"), std::string::npos) << answer;
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, BodyPaceTest,
                         ::testing::Values(PaceCase{"EventLoopSlow", 1 << 20, 150, true},
                                           PaceCase{"EventLoopInPace", 1 << 20, 10, false},
                                           PaceCase{"WorkerSlow", 200, 150, true},
                                           PaceCase{"WorkerInPace", 200, 10, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(HttpServerTest, BodiesTheEventLoopReadsShareItsRoom)
{
    Start([](ConnectionLimits &limits) {
        limits.LoopBodyBytes = 1000;
        limits.BodyWaitMs = 1500;
    });
    const std::string head = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 800\r\n\r\n";
    // The first body takes the room and stalls half way.
    RawConnection first(Port);
    first.Send(head + std::string(400, 'a'));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A second waits, unread, while a body that came whole with its header needs no room.
    RawConnection second(Port);
    second.Send(head);
    RawConnection whole(Port);
    whole.Send(Post("ping"));
    EXPECT_NE(whole.ReadAnswer(3000).find("\r\n\r\nping"), std::string::npos);
    // Once the first is whole, the second's turn comes.
    first.Send(std::string(400, 'a'));
    EXPECT_NE(first.ReadAnswer(3000).find("\r\n\r\n" + std::string(800, 'a')), std::string::npos);
    second.Send(std::string(800, 'b'));
    EXPECT_NE(second.ReadAnswer(3000).find("\r\n\r\n" + std::string(800, 'b')), std::string::npos);
    // A body that finds no room within the wait is answered 503 unread.
    RawConnection holder(Port);
    holder.Send(head + "x");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RawConnection late(Port);
    late.Send(head);
    bool closed = false;
    const std::string busy = late.ReadUntilClosed(5000, &closed);
    EXPECT_EQ(busy.substr(0, 12), "HTTP/1.1 503") << busy;
    EXPECT_TRUE(closed);
}

TEST_F(HttpServerTest, OneAddressHoldsAtMostItsShareOfConnections)
{
    Start([](ConnectionLimits &limits) { limits.MaxPerAddress = 3; });
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawConnection>(Port));
        held.back()->Send(Post("mine"));
        ASSERT_NE(held.back()->ReadAnswer(3000).find("mine"), std::string::npos);
    }
    {
        RawConnection extra(Port);
        extra.Send(Post("extra"));
        bool closed = false;
        const std::string answer = extra.ReadUntilClosed(3000, &closed);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 503") << answer;
        EXPECT_TRUE(closed);
    }
    // A connection that closes gives its place back.
    held.pop_back();
    for (int attempt = 0; attempt < 50; ++attempt) {
        RawConnection again(Port);
        again.Send(Post("again"));
        if (again.ReadAnswer(1000).find("\r\n\r\nagain") != std::string::npos)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the place of a closed connection was not given back";
}

// An /echo server holding each address to `perAddress` connections, but those of `proxies`;
// stopped when it goes.
class CappedServer {
public:
    CappedServer(const TrustedProxies &proxies, int perAddress)
    {
        FServer.SetWorkers(2);
        FServer.SetTrustedProxies(proxies);
        FServer.Limits().MaxPerAddress = perAddress;
        FServer.Post("/echo", [](const httplib::Request &request, httplib::Response &response) {
            response.set_content(request.body, "text/plain");
        });
        UseServerSocketDefaults(FServer);
        Port = quint16(std::max(0, FServer.bind_to_any_port("127.0.0.1")));
        if (Port == 0)
            return;
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~CappedServer()
    {
        if (FThread.joinable()) {
            FServer.stop();
            FThread.join();
        }
    }
    quint16 Port = 0;

private:
    HttpServer FServer;
    std::thread FThread;
};

// Every client behind a trusted proxy comes from the proxy's address: its connections are not held
// to one address's share. Any other address still is, whatever proxies are trusted.
TEST(HttpServerProxies, ATrustedProxysConnectionsAreNotHeldToOneAddresssShare)
{
    const struct {
        QStringList trusted;
        bool capped; // connections from 127.0.0.2
    } cases[] = {
        {{}, true},
        {{u"127.0.0.3"_s}, true},
        {{u"127.0.0.2"_s}, false},
        {{u"10.0.0.5"_s, u"127.0.0.0/30"_s}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trusted.join(u' ').toStdString());
        TrustedProxies proxies;
        for (const QString &entry : c.trusted)
            ASSERT_TRUE(proxies.Add(entry));
        CappedServer server(proxies, 3);
        ASSERT_NE(server.Port, 0);
        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<RawConnection>(server.Port, "127.0.0.2"));
            ASSERT_TRUE(held.back()->Connected);
            held.back()->Send(Post("held"));
            ASSERT_NE(held.back()->ReadAnswer(3000).find("\r\n\r\nheld"), std::string::npos);
        }
        RawConnection extra(server.Port, "127.0.0.2");
        ASSERT_TRUE(extra.Connected);
        extra.Send(Post("extra"));
        const std::string answer = extra.ReadAnswer(3000);
        if (c.capped)
            EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 503") << answer;
        else
            EXPECT_NE(answer.find("\r\n\r\nextra"), std::string::npos) << answer;
        // Another address has a share of its own.
        RawConnection other(server.Port, "127.0.0.4");
        ASSERT_TRUE(other.Connected);
        other.Send(Post("other"));
        EXPECT_NE(other.ReadAnswer(3000).find("\r\n\r\nother"), std::string::npos);
    }
}

// Whether every count of the server goes back to zero (a close is seen a moment later).
::testing::AssertionResult AllGivenBack(HttpServer &server)
{
    ServerOccupancy left;
    for (int i = 0; i < 300; ++i) {
        left = server.Occupancy();
        if (left.LargeSlots == 0 && left.LargeBytes == 0 && left.LoopBodyBytes == 0 && left.Connections == 0)
            return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::testing::AssertionFailure()
           << "still held: " << left.LargeSlots << " large-body slots of " << left.LargeBytes << " bytes, "
           << left.LoopBodyBytes << " bytes of loop room, " << left.Connections << " connections";
}

std::string UploadHead(qint64 length, const std::string &extra = {})
{
    return "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(length) + "\r\n" + extra +
           "\r\n";
}

TEST_F(HttpServerTest, EveryBodyGivesBackWhatItTookWhicheverWayItEnds)
{
    Start([](ConnectionLimits &limits) {
        limits.LargeBody = 1000;
        limits.LargeBodySlots = 1; // a worker stays free beside the one reading a large body
        limits.BodyBudget = 1 << 20;
        limits.BodyWaitMs = 300;
        limits.BodyRateWindowMs = 1000;
        limits.MinBodyBytes = 1000;
    });
    // Clients that wait for 100 Continue before each large body, one after another, as curl does
    // beyond 1 MB: more of them than there are slots, each served.
    for (int i = 0; i < 10; ++i) {
        const qint64 length = 1500 + i * 20000;
        RawConnection client(Port);
        client.Send(UploadHead(length, "Expect: 100-continue\r\n"));
        ASSERT_EQ(client.ReadAnswer(2000), "HTTP/1.1 100 Continue\r\n\r\n") << i;
        client.Send(std::string(size_t(length), 'a'));
        ASSERT_NE(client.ReadAnswer(5000).find("\r\n\r\nstored"), std::string::npos) << i;
    }
    EXPECT_TRUE(AllGivenBack(FServer));

    {
        // A large and a small body whose clients go half way through.
        for (const qint64 length : {50000, 900}) {
            RawConnection client(Port);
            client.Send(UploadHead(length) + std::string(200, 'a'));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // A large body holds the slot and stalls, as does a small one; another large one finds no
        // slot within the wait (503), and one over the limit is refused from its header.
        std::vector<std::unique_ptr<RawConnection>> stalled;
        for (const qint64 length : {50000, 900}) {
            stalled.push_back(std::make_unique<RawConnection>(Port));
            stalled.back()->Send(UploadHead(length, "Expect: 100-continue\r\n"));
        }
        for (const auto &[length, status] :
             {std::pair{qint64(50000), "HTTP/1.1 503"}, {qint64(2) << 20, "HTTP/1.1 413"}}) {
            RawConnection refused(Port);
            refused.Send(UploadHead(length, "Expect: 100-continue\r\n"));
            bool closed = false;
            const std::string answer = refused.ReadUntilClosed(3000, &closed);
            EXPECT_EQ(answer.substr(0, 12), status) << answer;
            EXPECT_TRUE(closed);
        }
        // The stalled ones are cut for their pace.
        for (const auto &connection : stalled) {
            bool closed = false;
            connection->ReadUntilClosed(5000, &closed);
            EXPECT_TRUE(closed);
        }
    }
    EXPECT_TRUE(AllGivenBack(FServer));
}

// The event loop and httplib must read a body alike: a header that gives its length two ways is
// refused from the header, even while every large-body slot is taken, and never read by a worker.
TEST_F(HttpServerTest, AHeaderThatGivesItsLengthTwoWaysIsRefusedAtOnce)
{
    Start([](ConnectionLimits &limits) {
        limits.LargeBody = 1000;
        limits.LargeBodySlots = 1;
    });
    RawConnection holder(Port);
    holder.Send(UploadHead(50000) + "a");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const std::string head : {
             "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
             "Transfer-Encoding: chunked\r\nContent-Length: 5000\r\n\r\n",
             "Content-Length: 5000\r\nContent-Length: 5\r\n\r\nhello",
         }) {
        RawConnection client(Port);
        client.Send("POST /upload HTTP/1.1\r\nHost: x\r\n" + head);
        bool closed = false;
        const std::string answer = client.ReadUntilClosed(3000, &closed);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << head << answer;
        EXPECT_TRUE(closed) << head;
    }
    EXPECT_EQ(Handled, 1); // the holder alone
}

// httplib closes its listening socket on an accept() error; shutting that socket down from
// outside gives accept() such an error (EINVAL) while nobody asked the server to stop.
class BreakableServer : public HttpServer {
public:
    void BreakListeningSocket() { ::shutdown(svr_sock_, SHUT_RDWR); }
};

// Whether a request on a new connection gets its answer within a few seconds.
bool AnswersANewConnection(quint16 port)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        RawConnection connection(port);
        if (connection.Connected) {
            connection.Send(Post("hello"));
            if (connection.ReadAnswer(2000).find("\r\n\r\nhello") != std::string::npos)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(HttpServing, AnAcceptErrorDoesNotEndTheServer)
{
    BreakableServer server;
    server.SetWorkers(2);
    server.Post("/echo", [](const httplib::Request &request, httplib::Response &response) {
        response.set_content(request.body, "text/plain");
    });
    UseServerSocketDefaults(server);
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // The port the system gave is the one listened on again after the accept error.
    const ListenOptions options{QStringLiteral("127.0.0.1"), quint16(port), 2};
    const RequestLog log(QStringLiteral("prueba"));
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> served{false};
    std::thread serving([&] {
        served = ListenUntilStopped(server, options, log, stopRequested);
        finished = true;
    });

    EXPECT_TRUE(AnswersANewConnection(options.port));
    server.BreakListeningSocket();
    EXPECT_TRUE(AnswersANewConnection(options.port)) << "the server stopped listening after an accept error";
    server.BreakListeningSocket();
    EXPECT_TRUE(AnswersANewConnection(options.port));

    StopListening(server, stopRequested, finished);
    serving.join();
    EXPECT_TRUE(served);
    EXPECT_FALSE(server.is_running());
}

} // namespace
} // namespace kferrox::servers
