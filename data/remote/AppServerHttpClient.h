#pragma once
// The HTTP side of the application-server wire (docs/appserver-protocol.md): JSON bodies
// POSTed over one kept-alive libcurl handle, answers checked and server error kinds
// turned into the project's errors. Blocking, as the module's calls are. An https:// base
// address is verified with the TLS settings of servers.ini (soap/CurlTls.h).

#include <QJsonObject>
#include <QString>

#include <memory>

namespace kferrox {

class AppServerHttpClient {
public:
    AppServerHttpClient();
    ~AppServerHttpClient();
    AppServerHttpClient(const AppServerHttpClient &) = delete;
    AppServerHttpClient &operator=(const AppServerHttpClient &) = delete;

    // "http://host:port" or "https://host:port", without a trailing slash.
    void SetBaseUrl(const QString &value);
    const QString &BaseUrl() const { return FBaseUrl; }
    void SetTimeouts(int connectMs, int totalMs);

    // POSTs `body` to `path` and returns the answer's object (its "ok" was true).
    // Raises EInOutError with the transport's message when the server cannot be reached
    // (or for kind "transport"), EDatabaseError for kind "database", Exception otherwise.
    QJsonObject Post(const QString &path, const QJsonObject &body);

    // Opens a TCP connection to the server and closes it: a cheap reachability check.
    // Raises EInOutError with the transport's message.
    void Probe();

    // Drops the kept-alive connection.
    void Reset();

private:
    struct Curl;
    std::unique_ptr<Curl> FCurl;
    QString FBaseUrl;
    int FConnectTimeoutMs = 5000;
    int FTotalTimeoutMs = 300000;
};

} // namespace kferrox
