#pragma once
// The client's address behind a reverse proxy (HAProxy): a request that comes from a proxy the
// operator trusts (--trusted-proxy) names its client in X-Forwarded-For, each proxy on the way
// appending the address it took the connection from. Only the entries the trusted proxies
// appended are believed: the chain is read from its right end, past the trusted proxies, and the
// first address that is not one of them is the client. What the client wrote itself (the
// left-most entries) is never taken. From any other peer the header is ignored.

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace httplib {
struct Request;
}

namespace kferrox::cli {
class CommandLine;
}

namespace kferrox::servers {

class TrustedProxies {
public:
    // An address ("10.0.0.5", "::1") or a network ("10.0.0.0/8", "2001:db8::/32"); false when
    // `text` is neither.
    bool Add(const QString &text);
    bool IsEmpty() const { return FNetworks.isEmpty(); }
    bool Trusts(const QString &address) const;

    // The client of a request that came on a connection from `peer` carrying the X-Forwarded-For
    // values `forwardedFor` (one item per header line, in order). `peer` itself unless `peer` is
    // trusted and the header can be read; an entry that is not an IP address makes the whole
    // header unreadable.
    QString ClientAddress(const QString &peer, const QStringList &forwardedFor) const;
    // The same for an httplib request (remote_addr and its X-Forwarded-For lines).
    QString ClientOf(const httplib::Request &request) const;

private:
    QList<QPair<QHostAddress, int>> FNetworks;
};

// --trusted-proxy ADDRESS (repeatable) on `commandLine`, and read back; a value that is not an
// address or a network is refused (cli::EUsageError).
void AddTrustedProxyOption(cli::CommandLine &commandLine);
TrustedProxies ReadTrustedProxies(const cli::CommandLine &commandLine);

} // namespace kferrox::servers
