#pragma once
// A TCP proxy on loopback that stands between a client and one real server and injects the
// faults of a bad network into HTTP/1.1 traffic: it delays a request, cuts a request short
// (the server never gets all of it), or forwards a request whole and drops its answer (the
// server did the work, the client never hears of it). Each client connection gets its own
// connection to the server. Requests are told apart by their framing (Content-Length or
// chunked), so a rule picks the Nth request that contains a text, or any such request at a
// rate. It runs on threads of its own: the test may block on a child process meanwhile.

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace kferrox::test {

class FaultProxy {
public:
    enum class Fault {
        Delay,      // waits DelayMs, then forwards the request
        CutRequest, // forwards half of the request, then closes both sides
        DropAnswer, // forwards the request, waits for the server's answer, closes without it
    };
    struct Rule {
        QByteArray Match; // the request as sent (head and body) contains it; empty: every request
        Fault Action = Fault::DropAnswer;
        int Nth = 0;       // the Nth matching request (from 1)...
        int Count = 1;     // ... and the Count-1 matching requests after it
        double Rate = 0;   // with Nth 0: each matching request with this probability
        unsigned Seed = 1; // of the draws for Rate
        int DelayMs = 0;
    };

    // Forwards to 127.0.0.1:upstreamPort.
    explicit FaultProxy(quint16 upstreamPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    // Listens on a free port of 127.0.0.1; false when it cannot.
    bool Start();
    quint16 Port() const { return FPort; }
    // Closes every connection and waits for its threads. Also done by the destructor.
    void Stop();

    // The first rule whose turn it is decides a request's fault; the others still count it.
    void AddRule(const Rule &rule);
    void ClearRules();
    // Asks the server to close each connection after its answer ("Connection: close" added to
    // every request), so the client never sends on a connection the proxy has used.
    void SetCloseAfterAnswer(bool close) { FCloseAfterAnswer = close; }

    // Requests forwarded (whole or cut) that contain `match`; faults injected so far.
    int Requests(const QByteArray &match = {}) const;
    int Faults() const { return FFaults; }

private:
    struct Turn {
        Rule R;
        int Seen = 0;
        std::mt19937 Draws;
    };
    struct Link;
    void Accept();
    void Serve(const std::shared_ptr<Link> &link);
    void Answer(const std::shared_ptr<Link> &link);
    // The fault for the next request with these bytes, if any.
    bool FaultFor(const QByteArray &request, Rule &fault);

    quint16 FUpstream;
    quint16 FPort = 0;
    int FListen = -1;
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FCloseAfterAnswer{false};
    std::atomic<int> FFaults{0};
    mutable std::mutex FMutex;
    std::vector<Turn> FTurns;
    std::vector<QByteArray> FForwarded;
    std::vector<std::shared_ptr<Link>> FLinks;
    std::vector<std::thread> FThreads;
    std::thread FAcceptor;
};

} // namespace kferrox::test
