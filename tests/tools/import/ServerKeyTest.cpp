// The application server's name in kferrox-import's state (history, default journal): one
// server however its address is typed, without resolving names.

#include "tools/import/ImportOptions.h"
#include "tools/import/ImportState.h"
#include "tools/transfer-window/TransferWindowOptions.h"

#include <gtest/gtest.h>

using namespace kferrox::tools;
using namespace Qt::StringLiterals;

namespace {

QString KeyOf(const QString &typed)
{
    QString host;
    quint16 port = 0;
    QString message;
    EXPECT_TRUE(kferrox::tools::ParseAppServerAddress(typed, host, port, message)) << message.toStdString();
    return ServerKey(host, port);
}

TEST(ServerKey, OneServerHoweverItsAddressIsTyped)
{
    const struct {
        const char16_t *Typed;
        const char16_t *Key;
    } cases[] = {
        {u"localhost:8080", u"localhost:8080"},
        {u"Localhost:8080", u"localhost:8080"},
        {u"LOCALHOST.:8080", u"localhost:8080"},
        {u"http://LocalHost:8080", u"localhost:8080"},
        {u"http://localhost.:8080/", u"localhost:8080"},
        {u"localhost", u"localhost:8710"}, // the port written even when it is the default
        {u"localhost:8710", u"localhost:8710"},
        {u"Servidor.Empresa.Example.:9000", u"servidor.empresa.example:9000"},
        {u"127.0.0.1:8080", u"127.0.0.1:8080"},
        {u"[::1]:8080", u"[::1]:8080"},
        {u"http://[0:0:0:0:0:0:0:1]:8080", u"[::1]:8080"},
        {u"[FE80::A]:8080", u"[fe80::a]:8080"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Typed).toStdString());
        EXPECT_EQ(KeyOf(QString::fromUtf16(c.Typed)), QString::fromUtf16(c.Key));
    }
    // Names are not resolved: another name of the same machine is another key.
    EXPECT_NE(KeyOf(u"localhost:8080"_s), KeyOf(u"127.0.0.1:8080"_s));
    EXPECT_NE(KeyOf(u"localhost:8080"_s), KeyOf(u"localhost:8081"_s));
}

} // namespace
