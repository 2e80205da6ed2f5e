#include "servers/common/TrustedProxies.h"

#include "core/CommandLine.h"

#include <httplib.h>

namespace kferrox::servers {

using namespace Qt::StringLiterals;

namespace {

// An IPv4 client of a dual-stack socket shows as ::ffff:a.b.c.d: the same machine as a.b.c.d.
QHostAddress Plain(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 v4 =
        address.protocol() == QAbstractSocket::IPv6Protocol ? address.toIPv4Address(&mapped) : 0;
    return mapped ? QHostAddress(v4) : address;
}

// An entry of the chain: a bare IP address, nothing else (no port, no name, no "unknown").
QHostAddress ParseEntry(const QString &text)
{
    const QString entry = text.trimmed();
    if (entry.isEmpty() || entry.contains(u'/') || entry.contains(u'%'))
        return {};
    const QHostAddress address(entry);
    return address.isNull() ? QHostAddress() : Plain(address);
}

} // namespace

bool TrustedProxies::Add(const QString &text)
{
    const QString value = text.trimmed();
    if (value.contains(u'/')) {
        const QPair<QHostAddress, int> network = QHostAddress::parseSubnet(value);
        if (network.first.isNull() || network.second < 0)
            return false;
        FNetworks.append(network);
        return true;
    }
    const QHostAddress address = ParseEntry(value);
    if (address.isNull())
        return false;
    FNetworks.append({address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128});
    return true;
}

bool TrustedProxies::Trusts(const QString &address) const
{
    if (FNetworks.isEmpty())
        return false; // asked for every connection: most servers trust no proxy
    const QHostAddress parsed = ParseEntry(address);
    if (parsed.isNull())
        return false;
    for (const auto &network : FNetworks) {
        if (parsed.isInSubnet(network.first, network.second))
            return true;
    }
    return false;
}

QString TrustedProxies::ClientAddress(const QString &peer, const QStringList &forwardedFor) const
{
    if (forwardedFor.isEmpty() || !Trusts(peer))
        return peer;
    QStringList chain;
    for (const QString &line : forwardedFor)
        chain += line.split(u',');
    QList<QHostAddress> hops;
    for (const QString &entry : std::as_const(chain)) {
        const QHostAddress address = ParseEntry(entry);
        if (address.isNull())
            return peer;
        hops.append(address);
    }
    // Every hop a trusted proxy: the left-most is as far as the chain can be followed.
    QString client = peer;
    for (qsizetype i = hops.size() - 1; i >= 0; --i) {
        client = hops.at(i).toString();
        if (!Trusts(client))
            break;
    }
    return client;
}

QString TrustedProxies::ClientOf(const httplib::Request &request) const
{
    const QString peer = QString::fromStdString(request.remote_addr);
    if (FNetworks.isEmpty())
        return peer;
    QStringList lines;
    const size_t count = request.get_header_value_count("X-Forwarded-For");
    for (size_t i = 0; i < count; ++i)
        lines.append(QString::fromStdString(request.get_header_value("X-Forwarded-For", i)));
    return ClientAddress(peer, lines);
}

void AddTrustedProxyOption(cli::CommandLine &commandLine)
{
    commandLine.AddOption(
        {u"trusted-proxy"_s,
         u"Un proxy inverso (HAProxy) por el que llegan los clientes: una dirección IP o una red "
         u"(10.0.0.0/8); se puede repetir. De sus peticiones se toma la dirección del cliente de "
         u"X-Forwarded-For (la última que no es de un proxy de confianza); de cualquier otro equipo esa "
         u"cabecera se ignora. Por omisión ninguno."_s,
         u"direccion"_s});
}

TrustedProxies ReadTrustedProxies(const cli::CommandLine &commandLine)
{
    TrustedProxies proxies;
    for (const QString &value : commandLine.Values(u"trusted-proxy"_s)) {
        if (!proxies.Add(value))
            cli::CommandLine::Refuse(
                u"--trusted-proxy espera la dirección IP de un proxy, como 10.0.0.5 o ::1, o una red, como "
                u"10.0.0.0/8, y recibió «%1»"_s.arg(value));
    }
    return proxies;
}

} // namespace kferrox::servers
