#include "servers/appserver/ForwardedAnswer.h"

#include <stdexcept>

namespace kferrox::appserver {

namespace {

constexpr qsizetype kBlockSize = 64 * 1024;
// Blocks read ahead of the client: the rest waits in the server's socket.
constexpr size_t kBlocksAhead = 4;

} // namespace

httplib::Request UpstreamRequest(const std::string &path, const char *body, size_t size)
{
    httplib::Request request;
    request.method = "POST";
    request.path = path;
    request.set_header("Content-Type", "application/json");
    request.content_length_ = size;
    request.content_provider_ = [body](size_t offset, size_t length, httplib::DataSink &sink) {
        return sink.write(body + offset, length);
    };
    return request;
}

ForwardedAnswer::ForwardedAnswer(std::shared_ptr<BridgeUpstream> upstream, const std::string &path,
                                 const char *body, size_t size)
    : FUpstream(std::move(upstream))
{
    FThread = std::thread([this, path, body, size] { Run(path, body, size); });
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FHead || FEnded; });
}

ForwardedAnswer::~ForwardedAnswer()
{
    Close();
}

void ForwardedAnswer::Run(const std::string &path, const char *body, size_t size)
{
    std::lock_guard busy(FUpstream->busy);
    httplib::Request request = UpstreamRequest(path, body, size);
    request.response_handler = [this](const httplib::Response &response) {
        std::lock_guard lock(FMutex);
        FStatus = response.status;
        FContentType =
            response.has_header("Content-Type") ? response.get_header_value("Content-Type") : std::string();
        FHead = true;
        FChanged.notify_all();
        return !FClosed;
    };
    request.content_receiver = [this](const char *data, size_t length, uint64_t, uint64_t) {
        return Receive(data, length);
    };
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    const bool sent = FUpstream->client->send(request, response, error);
    std::lock_guard lock(FMutex);
    if (!FFilling.isEmpty())
        FBlocks.push_back(std::exchange(FFilling, QByteArray()));
    FError =
        sent ? httplib::Error::Success : (error == httplib::Error::Success ? httplib::Error::Unknown : error);
    FEnded = true;
    FChanged.notify_all();
}

bool ForwardedAnswer::Receive(const char *data, size_t length)
{
    std::unique_lock lock(FMutex);
    FFilling.append(data, qsizetype(length));
    if (FFilling.size() >= kBlockSize) {
        FBlocks.push_back(std::exchange(FFilling, QByteArray()));
        FChanged.notify_all();
        FChanged.wait(lock, [this] { return FClosed || FBlocks.size() < kBlocksAhead; });
    }
    return !FClosed;
}

httplib::Error ForwardedAnswer::Failure()
{
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FEnded; });
    return FError;
}

QByteArray ForwardedAnswer::NextBlock()
{
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return !FBlocks.empty() || FEnded; });
    if (!FBlocks.empty()) {
        QByteArray block = std::move(FBlocks.front());
        FBlocks.pop_front();
        FChanged.notify_all();
        return block;
    }
    if (FError != httplib::Error::Success)
        throw std::runtime_error("the server's answer was cut before its end: " + httplib::to_string(FError));
    return {};
}

bool ForwardedAnswer::Finished() const
{
    std::lock_guard lock(FMutex);
    return FEnded && FBlocks.empty() && FError == httplib::Error::Success;
}

void ForwardedAnswer::Close()
{
    {
        std::lock_guard lock(FMutex);
        FClosed = true;
        FChanged.notify_all();
    }
    if (FThread.joinable())
        FThread.join();
}

} // namespace kferrox::appserver
