#pragma once
// The workers and the event loop of an HttpServer. httplib's accept loop hands each new
// connection over as a task; the event loop (epoll) keeps it, idle or with its headers still
// arriving, until a whole header is in, then queues it for a worker. Idle connections past
// the idle timeout and headers past the header timeout are closed there. On a TLS server the
// loop also runs each handshake, a step at a time, so a silent or slow peer holds no worker.

#include "servers/common/Connection.h"
#include "servers/common/HttpServer.h"

#include <httplib.h>

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kferrox::servers {

class HttpServer;

class ConnectionPool : public httplib::TaskQueue {
public:
    ConnectionPool(HttpServer &server, int workers);
    ~ConnectionPool() override;
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;

    void enqueue(std::function<void()> task) override;
    void shutdown() override;

    // Takes `connection` into the event loop; `pending` holds bytes of a header not yet whole.
    // Closes it instead when the pool is stopping or full.
    void Park(Connection connection, QByteArray pending);
    bool Stopping() const { return FStopping; }
    // Workers waiting for a connection to serve.
    int IdleWorkers() const { return FIdle; }
    // Readable while connections wait for a worker and none is free: a worker that lingers on
    // its connection gives up the wait when it is.
    int BacklogSignal() const { return FBacklog; }
    // Declared bytes of the bodies the loop is reading.
    qint64 LoopBodyBytes() const { return FBodyBytes; }

private:
    struct Parked {
        Connection Client;
        QString Address; // the client's, kept from the start of a TLS handshake for its log line
        QByteArray Bytes;
        qint64 Deadline = 0;
        quint32 Events = 0;     // what epoll watches for
        bool Checked = false;   // a TLS connection's first byte was looked at
        bool Lingering = false; // refused: closes once the client has stopped sending
        // A request whose body the loop reads: how many bytes (header and body) make it whole,
        // and its pace in the current window.
        qint64 RequestEnd = -1;
        qint64 WindowStart = 0;
        qint64 WindowFrom = 0; // bytes received when the window started
        // A large body waiting for its slot, or a body waiting for room among those the loop
        // reads (nothing is read meanwhile), and until when.
        qint64 SlotBytes = -1;
        qint64 RoomBytes = -1;
        qint64 SlotDeadline = 0;
    };
    void Work();
    void Loop();
    void Adopt(Connection connection, QByteArray pending);
    void Ready(int socket);
    bool Handshake(int socket, Parked &parked);
    void Receive(int socket, Parked &parked);
    // After new bytes: true to go on reading, false when the connection left the loop.
    bool Advance(int socket, Parked &parked);
    // The loop starts reading the body of the request whose header `parked` holds; false when
    // the connection left the loop (its body was already whole).
    bool StartBody(int socket, Parked &parked);
    // Waits unread, watching only for a hang-up, until the sweep lets it go on.
    void Hold(int socket, Parked &parked);
    // Hands the request to a worker.
    void Dispatch(int socket, Parked &parked, BodyAdmission admission);
    // A body the loop reads that ran out of time or pace, or whose client went: its worker
    // answers it as cut.
    void CutBody(int socket, Parked &parked)
    {
        Dispatch(socket, parked, BodyAdmission{true, nullptr, false});
    }
    void Watch(int socket, Parked &parked, quint32 events);
    void Linger(int socket, Parked &parked);
    void Release(int socket);
    void Sweep();

    HttpServer &FServer;
    std::atomic<bool> FStopping{false};

    std::atomic<int> FIdle{0};
    std::mutex FJobsLock;
    std::condition_variable FJobsReady;
    std::deque<std::function<void()>> FJobs;
    bool FJobsDone = false;
    std::vector<std::thread> FWorkers;

    int FEpoll = -1;
    int FWake = -1;
    int FBacklog = -1;
    std::mutex FIncomingLock;
    std::vector<std::pair<Connection, QByteArray>> FIncoming;
    std::unordered_map<int, Parked> FParked; // the loop's thread only
    std::atomic<qint64> FBodyBytes{0};       // written by the loop's thread only
    std::thread FLoop;
};

} // namespace kferrox::servers
