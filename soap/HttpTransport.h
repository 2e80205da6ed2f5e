#pragma once
// HTTP POST over libcurl. One easy handle per transport, kept between calls, so its connection
// stays open and every later call to the same server reuses it. `Expect: 100-continue` is
// turned off so an upload is not held back by a server that does not answer it. An https://
// address is verified with the TLS settings of servers.ini (soap/CurlTls.h). Not for several
// threads at once.
//
// A request is sent at most once: libcurl gets no way to rewind the body, so it cannot send a
// POST again on a fresh connection when the kept one died before its answer came (the server
// may have applied it). Such a call fails with ESOAPNoAnswer, and so does one whose server
// stops answering: connect and stall time-outs (servers.ini, section [SOAP]):
//
//   [SOAP]
//   ConnectTimeout=10   ; seconds to open the connection
//   StallTimeout=120    ; seconds without a byte moving either way before the call is given up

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

struct HttpTimeouts {
    int ConnectSeconds = 10;
    int StallSeconds = 120;

    // [SOAP] of servers.ini under the settings root; the defaults above for what it lacks.
    static HttpTimeouts Load();
};

class HttpTransport {
public:
    HttpTransport();
    explicit HttpTransport(const HttpTimeouts &timeouts);
    ~HttpTransport();
    HttpTransport(const HttpTransport &) = delete;
    HttpTransport &operator=(const HttpTransport &) = delete;

    const HttpTimeouts &Timeouts() const { return FTimeouts; }

    // Headers as complete lines without the line end ("SOAPAction: \"...\"").
    // Raises EInOutError with libcurl's message when the request did not go out whole (bad
    // address, connection refused, a server certificate that does not verify), and
    // ESOAPNoAnswer when it did and no whole answer came. Any status is returned as it came.
    HttpResponse Post(const QString &url, const QList<QByteArray> &headers, SoapByteSource &body);

private:
    struct Handle;
    std::unique_ptr<Handle> FHandle;
    HttpTimeouts FTimeouts;
};

} // namespace kferrox
