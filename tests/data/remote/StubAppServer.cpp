/*
 * Turns each POST below /v1/ into a Request, stores it, and sends back what the handler returns.
 * The constructor sets up the route, binds a port and starts listening, so the stub is ready once
 * it exists. The request list is filled on the server's threads and read from the test's, so both
 * sides take the same lock.
 */
#include "tests/data/remote/StubAppServer.h"

#include "tests/support/StubListening.h"

#include <QJsonDocument>

#include <httplib.h>

#include <thread>

namespace kferrox::test {

// Keeps httplib out of the header. Lock guards Received alone.
struct StubAppServer::Impl {
    httplib::Server Server;
    test::StubListening Listening;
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
        // A body that is not a JSON object becomes an empty object, so the handler is still
        // called.
        request.Body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        request.RemotePort = req.remote_port;
        request.ContentType = QString::fromStdString(req.get_header_value("Content-Type"));
        request.Expect = QString::fromStdString(req.get_header_value("Expect"));
        {
            // Stored before the handler runs, so a client that has its answer finds its request in
            // the list. The lock ends with this block, which leaves the handler free to call
            // Requests().
            std::lock_guard lock(FImpl->Lock);
            FImpl->Received.append(request);
        }
        const Answer answer = FImpl->Answerer(request);
        res.status = answer.Status;
        res.set_content(answer.Body.toStdString(), "application/json");
    });
    FImpl->Server.set_tcp_nodelay(true); // else every answer waits for a delayed ACK
    // Binding apart from listening makes the port known before the server starts; a failed bind
    // becomes port 0.
    const int port = FImpl->Server.bind_to_any_port("127.0.0.1");
    FPort = quint16(port > 0 ? port : 0);
    FImpl->Listening.Start(FImpl->Server, port);
}

StubAppServer::~StubAppServer()
{
    // The route uses FImpl and the handler in it, so serving has to end before they are destroyed.
    Stop();
}

void StubAppServer::Stop()
{
    FImpl->Listening.Stop(FImpl->Server);
}

QList<StubAppServer::Request> StubAppServer::Requests() const
{
    // Returns a copy, which stays as it is while further requests arrive.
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
