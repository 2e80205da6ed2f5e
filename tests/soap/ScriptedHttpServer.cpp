#include "tests/soap/ScriptedHttpServer.h"

#include "tests/support/StubListening.h"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace kferrox::test {

struct ScriptedHttpServer::Impl {
    httplib::Server Server;
    test::StubListening Listening;
    // Guards Current, Responder and Received. It is mutable so that the const Requests() can lock
    // it.
    mutable std::mutex Lock;
    Reply Current;
    std::function<Reply(const Request &)> Responder;
    QList<Request> Received;
};

namespace {
bool SameName(const std::string &a, const std::string &b)
{
    // The form of std::equal with both ends returns false for names of different length instead of
    // reading past the shorter one. The casts to uchar matter because tolower is undefined for
    // negative values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(uchar(x)) == std::tolower(uchar(y)); });
}
} // namespace

QByteArray ScriptedHttpServer::Request::Header(const std::string &name) const
{
    // When a header was sent more than once, the first one stored with that name is returned.
    for (const auto &[key, value] : Headers) {
        if (SameName(key, name))
            return QByteArray::fromStdString(value);
    }
    return {};
}

bool ScriptedHttpServer::Request::HasHeader(const std::string &name) const
{
    return std::any_of(Headers.begin(), Headers.end(),
                       [&](const auto &entry) { return SameName(entry.first, name); });
}

ScriptedHttpServer::ScriptedHttpServer(quint16 port) : FImpl(std::make_unique<Impl>())
{
    // The pattern takes any path. The handler keeps a plain pointer to Impl, which holds because
    // the destructor stops the server before Impl is freed.
    FImpl->Server.Post(".*",
                       [impl = FImpl.get()](const httplib::Request &request, httplib::Response &response) {
                           Request seen;
                           seen.Path = QByteArray::fromStdString(request.path);
                           for (const auto &[name, value] : request.headers)
                               seen.Headers.emplace(name, value);
                           seen.Body = QByteArray::fromStdString(request.body);
                           // Held while the responder runs, so a responder must not call SetReply,
                           // SetResponder or Requests on this server: the mutex is not recursive
                           // and the call would block.
                           std::lock_guard<std::mutex> locker(impl->Lock);
                           impl->Received.append(seen);
                           // A responder wins over the fixed reply for as long as it is set;
                           // SetReply does not remove it.
                           const Reply reply = impl->Responder ? impl->Responder(seen) : impl->Current;
                           response.status = reply.Status;
                           response.set_content(reply.Body.toStdString(), reply.ContentType.toStdString());
                       });
    // Without SO_REUSEPORT (httplib's default), so a taken port is refused, not shared.
    FImpl->Server.set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (port != 0) {
        if (!FImpl->Server.bind_to_port("127.0.0.1", port))
            throw std::runtime_error("port " + std::to_string(port) + " of 127.0.0.1 is taken");
        FPort = port;
    } else {
        const int bound = FImpl->Server.bind_to_any_port("127.0.0.1");
        if (bound <= 0)
            throw std::runtime_error("the scripted HTTP server could not bind to 127.0.0.1");
        FPort = quint16(bound);
    }
    FImpl->Listening.Start(FImpl->Server, FPort);
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    // Listening ends before the members go, because a request still being served uses them.
    FImpl->Listening.Stop(FImpl->Server);
}

void ScriptedHttpServer::SetReply(Reply reply)
{
    std::lock_guard<std::mutex> locker(FImpl->Lock);
    FImpl->Current = std::move(reply);
}

void ScriptedHttpServer::SetResponder(std::function<Reply(const Request &)> responder)
{
    std::lock_guard<std::mutex> locker(FImpl->Lock);
    FImpl->Responder = std::move(responder);
}

QList<ScriptedHttpServer::Request> ScriptedHttpServer::Requests() const
{
    std::lock_guard<std::mutex> locker(FImpl->Lock);
    return FImpl->Received;
}

QString ScriptedHttpServer::Url(const QString &path) const
{
    // The path is filled in last, so a percent sign in it can't be taken for a place marker.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path);
}

} // namespace kferrox::test
