#pragma once
// A server's answer as the bridge passes it on. The request goes out on a thread of its own
// over the upstream's kept-alive connection; the answer's status and headers are waited for,
// then its body is handed over a block at a time as the bridge's client takes it, so that the
// bridge holds a few blocks of it at most. An answer cut before its end raises.

#include "servers/appserver/AnswerStream.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kferrox::appserver {

// One kept-alive connection of the bridge to a server, for one connection of its clients;
// one request at a time.
struct BridgeUpstream {
    std::mutex busy;
    std::unique_ptr<httplib::Client> client;
    qint64 lastUsedMs = 0; // under the bridge's lock
};

// A POST of `size` bytes at `body` to `path`, sent from where they lie, not copied.
httplib::Request UpstreamRequest(const std::string &path, const char *body, size_t size);

class ForwardedAnswer : public AnswerStream {
public:
    // POSTs `size` bytes at `body` (read until the answer's head arrives) to `path`, and waits
    // for that head or for the request to fail.
    ForwardedAnswer(std::shared_ptr<BridgeUpstream> upstream, const std::string &path, const char *body,
                    size_t size);
    ~ForwardedAnswer() override;
    ForwardedAnswer(const ForwardedAnswer &) = delete;
    ForwardedAnswer &operator=(const ForwardedAnswer &) = delete;

    // Whether the answer's head arrived; else Failure() says why nothing came.
    bool Answered() const { return FHead; }
    httplib::Error Failure();
    int Status() const { return FStatus; }
    const std::string &ContentType() const { return FContentType; }

    QByteArray NextBlock() override;
    bool Finished() const override;
    QByteArray FailureTail(const QString &, const QString &) override { return {}; }
    void Close() override;

private:
    void Run(const std::string &path, const char *body, size_t size);
    bool Receive(const char *data, size_t length);

    std::shared_ptr<BridgeUpstream> FUpstream;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<QByteArray> FBlocks;
    QByteArray FFilling;
    bool FHead = false;
    bool FEnded = false;
    bool FClosed = false;
    httplib::Error FError = httplib::Error::Success;
    int FStatus = 0;
    std::string FContentType;
    std::thread FThread;
};

} // namespace kferrox::appserver
