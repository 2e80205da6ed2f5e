#pragma once
// The accept loop of the in-process httplib stubs. httplib ends its loop, closing the listening
// socket, on any accept() error but EMFILE, EINTR and EAGAIN (a loaded machine gives
// ECONNABORTED or ENOBUFS now and then); the stub then listens again on the same port, as the
// reference servers do, so a test never finds its stub gone.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kferrox::test {

class StubListening {
public:
    // Starts serving `server`, already bound to 127.0.0.1:port, on a thread of its own.
    void Start(httplib::Server &server, int port)
    {
        FThread = std::thread([this, &server, port] {
            while (!server.listen_after_bind() && !FStopping) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (FStopping || !server.bind_to_port("127.0.0.1", port))
                    break;
            }
            FFinished = true;
        });
        // stop() does nothing until the loop runs.
        for (int i = 0; i < 500 && !server.is_running() && !FFinished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Asked again until the loop has ended: a stop between two listens would be lost.
    void Stop(httplib::Server &server)
    {
        if (!FThread.joinable())
            return;
        FStopping = true;
        while (!FFinished) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FThread.join();
    }

    bool Running() const { return FThread.joinable(); }

private:
    std::thread FThread;
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FFinished{false};
};

} // namespace kferrox::test
