#pragma once
// HTTP POST over libcurl, the transport's defaults kept (no time-out, proxy or credential
// set here). One easy handle per transport, kept between calls, so its connection stays
// open and every later call to the same server reuses it. `Expect: 100-continue` is turned
// off so an upload is not held back by a server that does not answer it. An https:// address
// is verified with the TLS settings of servers.ini (soap/CurlTls.h). Not for several
// threads at once.

#include "soap/SoapByteSource.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace kferrox {

struct HttpResponse {
    int Status = 0;
    QByteArray Reason;      // status line text ("OK", "Not Found")
    QByteArray ContentType; // value of Content-Type, empty when absent
    QByteArray Body;
};

class HttpTransport {
public:
    HttpTransport();
    ~HttpTransport();
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    // Headers as complete lines without the line end ("SOAPAction: \"...\"").
    // Raises EInOutError with libcurl's message when no response arrives (bad address,
    // connection refused, reset, a server certificate that does not verify). Any status is
    // returned as it came.
    HttpResponse Post(const QString &url, const QList<QByteArray> &headers, SoapByteSource &body);

private:
    struct Handle;
    std::unique_ptr<Handle> FHandle;
};

} // namespace kferrox
