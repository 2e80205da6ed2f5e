#include "soap/CurlOutcome.h"

using namespace Qt::StringLiterals;

namespace kferrox {

bool RequestMayHaveArrived(CURLcode code, qint64 bodySent, qint64 bodySize)
{
    switch (code) {
    case CURLE_SEND_FAIL_REWIND:
        // libcurl found the kept connection dead after sending and had to send it all again.
        return true;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_WRITE_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return bodySent >= bodySize;
    default:
        return false;
    }
}

QString NoAnswerText(CURLcode code, const QString &detail, const QString &address, int stallSeconds)
{
    const QString what =
        code == CURLE_OPERATION_TIMEDOUT
            ? u"%1 dejó de responder durante %2 s (%3)"_s.arg(address).arg(stallSeconds).arg(detail)
            : u"%1 no dio respuesta a la petición (%2)"_s.arg(address, detail);
    return what + u"; la petición se envió completa, así que no se sabe si se aplicó."_s;
}

QString StalledSendText(const QString &detail, const QString &address, int stallSeconds)
{
    return u"%1 dejó de recibir la petición durante %2 s (%3); no llegó completa, así que no se aplicó."_s
        .arg(address)
        .arg(stallSeconds)
        .arg(detail);
}

QString ConnectTimeoutText(const QString &detail, const QString &address, int connectSeconds)
{
    return u"No se pudo conectar con %1 en %2 s (%3); no se envió nada."_s.arg(address)
        .arg(connectSeconds)
        .arg(detail);
}

} // namespace kferrox
