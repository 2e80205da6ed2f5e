#include "servers/common/TrustedProxies.h"

#include <httplib.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox::servers {
namespace {

TrustedProxies Proxies(const QStringList &entries)
{
    TrustedProxies proxies;
    for (const QString &entry : entries)
        EXPECT_TRUE(proxies.Add(entry)) << entry.toStdString();
    return proxies;
}

// Whose address a request is counted and logged under: the connection's, unless a trusted proxy
// names the client; never an address the client wrote itself.
TEST(TrustedProxies, ChoosesTheClientsAddress)
{
    const struct {
        const char *why;
        QStringList trusted;
        QString peer;
        QStringList header; // X-Forwarded-For lines
        QString client;
    } cases[] = {
        {"no header", {u"10.0.0.1"_s}, u"10.0.0.1"_s, {}, u"10.0.0.1"_s},
        {"no proxy trusted", {}, u"10.0.0.1"_s, {u"192.0.2.7"_s}, u"10.0.0.1"_s},
        {"from a peer that is not trusted",
         {u"10.0.0.1"_s},
         u"192.0.2.9"_s,
         {u"192.0.2.7"_s},
         u"192.0.2.9"_s},
        {"from the trusted proxy", {u"10.0.0.1"_s}, u"10.0.0.1"_s, {u"192.0.2.7"_s}, u"192.0.2.7"_s},
        {"spoofed left-most entry",
         {u"10.0.0.1"_s},
         u"10.0.0.1"_s,
         {u"203.0.113.5, 192.0.2.7"_s},
         u"192.0.2.7"_s},
        {"two trusted hops",
         {u"10.0.0.1"_s, u"10.0.0.2"_s},
         u"10.0.0.1"_s,
         {u"203.0.113.5, 192.0.2.7, 10.0.0.2"_s},
         u"192.0.2.7"_s},
        {"one header line per hop",
         {u"10.0.0.1"_s, u"10.0.0.2"_s},
         u"10.0.0.1"_s,
         {u"203.0.113.5"_s, u"192.0.2.7"_s, u"10.0.0.2"_s},
         u"192.0.2.7"_s},
        {"a hop not trusted stops the walk",
         {u"10.0.0.1"_s},
         u"10.0.0.1"_s,
         {u"192.0.2.7, 10.0.0.2, 198.51.100.3"_s},
         u"198.51.100.3"_s},
        {"every hop trusted", {u"10.0.0.0/8"_s}, u"10.0.0.1"_s, {u"10.0.0.3, 10.0.0.2"_s}, u"10.0.0.3"_s},
        {"CIDR match", {u"10.1.0.0/16"_s}, u"10.1.200.3"_s, {u"192.0.2.7"_s}, u"192.0.2.7"_s},
        {"outside the network", {u"10.1.0.0/16"_s}, u"10.2.0.3"_s, {u"192.0.2.7"_s}, u"10.2.0.3"_s},
        {"IPv6 proxy and client",
         {u"2001:db8::/32"_s},
         u"2001:db8::10"_s,
         {u"2001:DB8:0:0::1:7, 2001:db8::20"_s},
         u"2001:db8::1:7"_s},
        {"IPv6 proxy, IPv4 client", {u"::1"_s}, u"::1"_s, {u"127.0.0.2"_s}, u"127.0.0.2"_s},
        {"IPv4-mapped peer of a dual-stack socket",
         {u"10.0.0.1"_s},
         u"::ffff:10.0.0.1"_s,
         {u"192.0.2.7"_s},
         u"192.0.2.7"_s},
        {"malformed: a name", {u"10.0.0.1"_s}, u"10.0.0.1"_s, {u"cliente.example"_s}, u"10.0.0.1"_s},
        {"malformed: unknown", {u"10.0.0.1"_s}, u"10.0.0.1"_s, {u"192.0.2.7, unknown"_s}, u"10.0.0.1"_s},
        {"malformed: with a port", {u"10.0.0.1"_s}, u"10.0.0.1"_s, {u"192.0.2.7:5050"_s}, u"10.0.0.1"_s},
        {"malformed: empty entry",
         {u"10.0.0.1"_s},
         u"10.0.0.1"_s,
         {u"192.0.2.7,,192.0.2.8"_s},
         u"10.0.0.1"_s},
        {"malformed: empty header", {u"10.0.0.1"_s}, u"10.0.0.1"_s, {u""_s}, u"10.0.0.1"_s},
        {"malformed: octet out of range", {u"10.0.0.1"_s}, u"10.0.0.1"_s, {u"192.0.2.300"_s}, u"10.0.0.1"_s},
        {"malformed: a network", {u"10.0.0.1"_s}, u"10.0.0.1"_s, {u"192.0.2.0/24"_s}, u"10.0.0.1"_s},
        {"malformed: a line break", {u"10.0.0.1"_s}, u"10.0.0.1"_s, {u"192.0.2.7\nforged"_s}, u"10.0.0.1"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Proxies(c.trusted).ClientAddress(c.peer, c.header).toStdString(), c.client.toStdString());
    }
}

// As the servers call it: the socket's address and every X-Forwarded-For line, in order (HAProxy
// adds a line of its own after one the client sent).
TEST(TrustedProxies, ReadsEveryHeaderLineOfARequest)
{
    httplib::Request request;
    request.remote_addr = "127.0.0.1";
    request.headers.emplace("X-Forwarded-For", "127.0.0.9");
    request.headers.emplace("x-forwarded-for", "127.0.0.2");
    EXPECT_EQ(Proxies({u"127.0.0.1"_s}).ClientOf(request), u"127.0.0.2"_s);
    EXPECT_EQ(Proxies({u"127.0.0.2/32"_s}).ClientOf(request), u"127.0.0.1"_s);
    EXPECT_EQ(TrustedProxies().ClientOf(request), u"127.0.0.1"_s);
}

TEST(TrustedProxies, AcceptsAddressesAndNetworksOnly)
{
    const struct {
        QString text;
        bool accepted;
    } cases[] = {
        {u"127.0.0.1"_s, true},  {u"10.0.0.0/8"_s, true}, {u" 10.0.0.5 "_s, true},
        {u"::1"_s, true},        {u"fd00::/8"_s, true},   {u"10.0.0.0/255.0.0.0"_s, true},
        {u""_s, false},          {u"haproxy"_s, false},   {u"10.0.0.0/33"_s, false},
        {u"10.0.0.0/"_s, false}, {u"300.0.0.1"_s, false}, {u"::1/129"_s, false},
    };
    for (const auto &c : cases) {
        TrustedProxies proxies;
        EXPECT_EQ(proxies.Add(c.text), c.accepted) << c.text.toStdString();
        EXPECT_EQ(proxies.IsEmpty(), !c.accepted) << c.text.toStdString();
    }
}

} // namespace
} // namespace kferrox::servers
