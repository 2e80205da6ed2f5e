#include "tests/data/remote/StubAppServer.h"

#include <QJsonDocument>

#include <httplib.h>

#include <thread>

namespace kferrox::test {

struct StubAppServer::Impl {
    httplib::Server Server;
    std::thread Thread;
    Handler Answerer;
    mutable std::mutex Lock;
    QList<Request> Received;
};

StubAppServer::StubAppServer(Handler handler) : FImpl(std::make_unique<Impl>())
{
    FImpl->Answerer = std::move(handler);
    FImpl->Server.Post(R"(/v1/.*)", [this](const httplib::Request &req, httplib::Response &res) {
        Request request;
        request.Path = QString::fromStdString(req.path);
        request.Body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        request.RemotePort = req.remote_port;
        request.ContentType = QString::fromStdString(req.get_header_value("Content-Type"));
        request.Expect = QString::fromStdString(req.get_header_value("Expect"));
        {
            std::lock_guard lock(FImpl->Lock);
            FImpl->Received.append(request);
        }
        const Answer answer = FImpl->Answerer(request);
        res.status = answer.Status;
        res.set_content(answer.Body.toStdString(), "application/json");
    });
    FImpl->Server.set_tcp_nodelay(true); // else every answer waits for a delayed ACK
    const int port = FImpl->Server.bind_to_any_port("127.0.0.1");
    FPort = quint16(port > 0 ? port : 0);
    FImpl->Thread = std::thread([this] { FImpl->Server.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so wait for it.
    for (int i = 0; i < 500 && !FImpl->Server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

StubAppServer::~StubAppServer()
{
    Stop();
}

void StubAppServer::Stop()
{
    if (!FImpl->Thread.joinable())
        return;
    FImpl->Server.stop();
    FImpl->Thread.join();
}

QList<StubAppServer::Request> StubAppServer::Requests() const
{
    std::lock_guard lock(FImpl->Lock);
    return FImpl->Received;
}

StubAppServer::Answer StubAppServer::Ok(QJsonObject body)
{
    body.insert(u"ok", true);
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

StubAppServer::Answer StubAppServer::Error(int status, const QString &kind, const QString &message)
{
    const QJsonObject body{{QStringLiteral("ok"), false},
                           {QStringLiteral("error"), QJsonObject{{QStringLiteral("kind"), kind},
                                                                 {QStringLiteral("message"), message}}}};
    return {status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

} // namespace kferrox::test
