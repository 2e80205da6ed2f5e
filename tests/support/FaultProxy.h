#pragma once
// A TCP proxy on loopback that puts faults between a client and a real server: requests (HTTP/1.1
// with a Content-Length) pass through one by one, and the chosen one of them has its answer
// dropped after the server produced it, is left without an answer, or is cut in the middle.
// Each connection has its own thread; Stop() (or the destructor) ends them all.

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kferrox::test {

class FaultProxy {
public:
    enum class Fault {
        DropAnswer, // the request reaches the server; its answer is thrown away and the connection closed
        Stall,      // the request reaches the server; its answer is held back until the client gives up
        CutRequest, // half the request's body reaches the server, then both connections close
    };

    FaultProxy() = default;
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    // Listens on 127.0.0.1 (a port of the system's choice) and forwards to 127.0.0.1:target.
    bool Start(quint16 target);
    quint16 Port() const { return FPort; }
    void Stop();

    // Requests whose head or first bytes of body hold `match` are counted from now on; the
    // `nth` of them (1 = the next), and `count` after it, meet `fault`. CutRequest looks at the
    // head only.
    void Arm(Fault fault, const QByteArray &match, int nth = 1, int count = 1);
    void Disarm();
    // Requests that held the armed match so far (faulted or not), and those that met the fault.
    int Matched() const { return FMatched.load(); }
    int Faulted() const { return FFaulted.load(); }

private:
    struct Rule {
        bool Armed = false;
        Fault Kind = Fault::DropAnswer;
        QByteArray Match;
        int From = 1;
        int To = 1;
    };
    void Accept();
    void Serve(int client);
    // Counts a request holding the match and says whether it meets the fault.
    bool Meets(const QByteArray &text, bool headOnly, Fault &fault);

    quint16 FTarget = 0;
    quint16 FPort = 0;
    int FListen = -1;
    std::atomic<bool> FStop{false};
    std::thread FAcceptor;
    std::mutex FMutex;
    std::vector<std::thread> FConnections;
    Rule FRule;
    std::atomic<int> FMatched{0};
    std::atomic<int> FFaulted{0};
};

} // namespace kferrox::test
