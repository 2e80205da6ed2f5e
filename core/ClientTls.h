#pragma once
// How this machine's clients speak TLS to the suite's servers: the [TLS] section of the server
// registry (servers.ini under the settings root). An https:// address is always verified:
// against CAFile when it is named, else against the system's store of authorities. A client
// certificate, when named, is presented to servers that ask for one (the document store with
// mutual TLS).
//
//   [TLS]
//   CAFile=ca.pem                  ; the authority that signed the servers' certificates
//   ClientCertificate=cliente.pem  ; this machine's certificate, for servers that ask for one
//   ClientKey=cliente.key          ; its private key (PEM, no passphrase; readable by the user only)
//
// Relative names are taken from the settings root.

#include <QString>

namespace kferrox {

struct ClientTls {
    QString CaFile;          // empty: the system's authorities
    QString CertificateFile; // empty: no client certificate
    QString KeyFile;
    QString SettingsFile; // where these came from, for messages

    // The section of servers.ini in the settings root; nothing named when it has none. Raises
    // EInOutError when a file it names does not exist or cannot be read, or when a certificate
    // comes without its key.
    static ClientTls Load();
    static ClientTls Load(const QString &settingsFile);
};

// True for an address the client reaches over TLS.
bool IsHttpsUrl(const QString &url);

enum class TlsFailure {
    ServerNotTrusted,   // the server's certificate does not verify (authority, name, dates)
    HandshakeRefused,   // the server refused the connection (often: no or a wrong client certificate)
    LocalFilesRejected, // the files [TLS] names cannot be used (not PEM, key of another certificate)
};

// The message a user sees: what failed, the transport's detail, and what to change.
QString TlsFailureText(TlsFailure failure, const QString &address, const QString &detail,
                       const QString &settingsFile);

} // namespace kferrox
