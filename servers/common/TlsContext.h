#pragma once
// The server side of TLS (docs/connections.md): the server's certificate and key, and for
// mutual TLS the authority whose client certificates it accepts. Loaded once at start, so a
// wrong file stops the server before it opens its port; shared by every connection.

#include <QString>

#include <memory>

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace kferrox::servers {

struct TlsFiles {
    QString Certificate; // PEM: the server's certificate, then any intermediate ones
    QString Key;         // PEM: its private key, without a passphrase
    QString ClientCa;    // PEM: clients must present a certificate signed by one of these
    bool Enabled() const { return !Certificate.isEmpty(); }
};

class TlsContext {
public:
    // Raises Exception naming the file that cannot be used and why.
    static std::shared_ptr<const TlsContext> Load(const TlsFiles &files);
    ~TlsContext();
    TlsContext(const TlsContext &) = delete;
    TlsContext &operator=(const TlsContext &) = delete;

    // A new server-side session on `socket`, nothing exchanged yet; nullptr when out of memory.
    SSL *NewSession(int socket) const;
    bool RequiresClientCertificate() const { return FRequiresClient; }

private:
    TlsContext() = default;
    SSL_CTX *FContext = nullptr;
    bool FRequiresClient = false;
};

// The text of OpenSSL's most recent error on this thread (and clears them), or `fallback`.
QString TakeTlsError(const QString &fallback);

} // namespace kferrox::servers
