#include "soap/CurlTls.h"

#include <QFile>
#include <QUrl>

#include <optional>

namespace kferrox {

namespace {

std::optional<TlsFailure> FailureOf(CURLcode code, const QString &detail)
{
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
        return TlsFailure::ServerNotTrusted;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
        return TlsFailure::LocalFilesRejected;
    case CURLE_SSL_CONNECT_ERROR:
        return TlsFailure::HandshakeRefused;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        // With TLS 1.3 a server checks the client's certificate after the client thinks the
        // handshake done: its refusal arrives as an alert on the first read or write.
        if (detail.contains(QStringLiteral("alert"), Qt::CaseInsensitive))
            return TlsFailure::HandshakeRefused;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

ClientTls ApplyClientTls(CURL *curl, const QString &url)
{
    if (!IsHttpsUrl(url))
        return {};
    const ClientTls tls = ClientTls::Load();
    // libcurl's defaults, set again so that no earlier option can have turned them off.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!tls.CaFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(tls.CaFile).constData());
    if (!tls.CertificateFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_SSLCERT, QFile::encodeName(tls.CertificateFile).constData());
        curl_easy_setopt(curl, CURLOPT_SSLKEY, QFile::encodeName(tls.KeyFile).constData());
        // Keys carry no passphrase: OpenSSL must not ask for one on a terminal.
        curl_easy_setopt(curl, CURLOPT_KEYPASSWD, "");
    }
    return tls;
}

QString CurlFailureText(CURLcode code, const QString &detail, const QString &url, const ClientTls &tls)
{
    if (!IsHttpsUrl(url))
        return detail;
    const std::optional<TlsFailure> failure = FailureOf(code, detail);
    if (!failure)
        return detail;
    const QUrl address(url);
    const QString server =
        address.isValid() ? address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString() : url;
    return TlsFailureText(*failure, server, detail, tls.SettingsFile);
}

} // namespace kferrox
