#pragma once
// An application server played by the test: cpp-httplib on a free loopback port, every
// request recorded as received, each answered by the test's handler.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace kferrox::test {

class StubAppServer {
public:
    struct Request {
        QString Path;
        QJsonObject Body;
        int RemotePort = 0;
        QString ContentType;
        QString Expect;
    };
    struct Answer {
        int Status = 200;
        QByteArray Body; // JSON text
    };
    using Handler = std::function<Answer(const Request &)>;

    explicit StubAppServer(Handler handler);
    ~StubAppServer();
    StubAppServer(const StubAppServer &) = delete;
    StubAppServer &operator=(const StubAppServer &) = delete;

    quint16 Port() const { return FPort; }
    void Stop();
    QList<Request> Requests() const;

    static Answer Ok(QJsonObject body);
    static Answer Error(int status, const QString &kind, const QString &message);

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    quint16 FPort = 0;
};

} // namespace kferrox::test
