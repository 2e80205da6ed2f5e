#pragma once
// An HTTP server on 127.0.0.1 that answers with replies given in advance and records the
// requests it got, to test clients against exact bytes (faults, errors, garbage).

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kferrox::test {

class ScriptedHttpServer {
public:
    struct Reply {
        int Status = 200;
        QByteArray ContentType = "text/xml; charset=utf-8";
        QByteArray Body;
    };
    struct Request {
        QByteArray Path;
        std::multimap<std::string, std::string> Headers; // names as sent
        QByteArray Body;
        QByteArray Header(const std::string &name) const; // case-insensitive; "" when absent
        bool HasHeader(const std::string &name) const;
    };

    // Listens on a free loopback port, or on `port` (raises std::runtime_error when taken).
    explicit ScriptedHttpServer(quint16 port = 0);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer &) = delete;
    ScriptedHttpServer &operator=(const ScriptedHttpServer &) = delete;

    // The reply for every request from now on.
    void SetReply(Reply reply);
    // Or a reply computed from each request.
    void SetResponder(std::function<Reply(const Request &)> responder);
    QList<Request> Requests() const;
    quint16 Port() const { return FPort; }
    QString Url(const QString &path = QStringLiteral("/MTOMServiceManager/SMTOMServiceManager.svc")) const;

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    quint16 FPort = 0;
};

} // namespace kferrox::test
