#pragma once
// The HTTP side of the application-server wire (docs/appserver-protocol.md): JSON bodies
// POSTed over one kept-alive libcurl handle, answers checked and server error kinds
// turned into the project's errors. Blocking, as the module's calls are. An https:// base
// address is verified with the TLS settings of servers.ini (soap/CurlTls.h).

#include <QJsonObject>
#include <QString>

#include <functional>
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

    // As Post, but a successful answer of `streamType` goes to `consume` piece by piece as it
    // arrives (and an empty object is returned); any other answer is read as Post reads it.
    // What `consume` raises ends the transfer and is raised here.
    QJsonObject PostStreamed(const QString &path, const QJsonObject &body, const char *streamType,
                             const std::function<void(const char *data, qsizetype size)> &consume);

    // Opens a TCP connection to the server and closes it: a cheap reachability check.
    // Raises EInOutError with the transport's message.
    void Probe();

    // Drops the kept-alive connection.
    void Reset();

private:
    struct Curl;
    struct Receiving;
    long Exchange(const QString &path, const QJsonObject &body, Receiving &receiving);
    QJsonObject ReadAnswer(long status, const QByteArray &answer, const QByteArray &contentType) const;
    std::unique_ptr<Curl> FCurl;
    QString FBaseUrl;
    int FConnectTimeoutMs = 5000;
    int FTotalTimeoutMs = 300000;
};

// Raises the project's error for an error kind of the wire: EDatabaseError for "database",
// EInOutError for "transport", Exception otherwise.
[[noreturn]] void RaiseWireError(const QString &kind, const QString &message);

} // namespace kferrox
