#pragma once
// TLS for the module's libcurl clients (the SOAP transport and the application-server wire):
// an https:// address gets the authority, certificate and key of [TLS] in servers.ini, with
// libcurl's verification of the server's certificate and name left on; a failure of TLS
// becomes a message that says what to change.

#include "core/ClientTls.h"

#include <curl/curl.h>

#include <QString>

namespace kferrox {

// For an https:// `url`: loads [TLS] (raising EInOutError for a file it names that cannot be
// read) and sets it on `curl`. Returns what was set, empty for a plain address.
ClientTls ApplyClientTls(CURL *curl, const QString &url);

// The message of a failed call: libcurl's `detail`, or for a TLS failure the text that says
// what to change.
QString CurlFailureText(CURLcode code, const QString &detail, const QString &url, const ClientTls &tls);

} // namespace kferrox
