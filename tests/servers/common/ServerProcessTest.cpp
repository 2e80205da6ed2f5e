// A server started for a test fails that test when its output carries a sanitizer report: in a
// sanitizer build a leak or a bad read shows only there, since nobody waits on a server's exit.

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTcpServer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// A stand-in server: writes `report`, listens on a port of its own (--port 0) until it is stopped.
void RunServerThatWrites(const QString &report)
{
    const QString script = uR"(
import signal, socket, sys
signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[3]))); s.listen()
sys.stdout.write(sys.argv[1] + "\nescuchando en http://127.0.0.1:%d\n" % s.getsockname()[1])
sys.stdout.flush()
while True: s.accept()[0].close()
)"_s;
    test::ServerProcess server;
    ASSERT_TRUE(server.StartOnFreePort(u"/usr/bin/python3"_s, {u"-c"_s, script, report}))
        << server.Output().toStdString();
    server.Stop();
}

TEST(ServerProcessTest, ASanitizerReportInTheOutputFailsTheTest)
{
    for (const QString &report : {u"../servers/x.cpp:12:3: runtime error: shift exponent 40 is too large"_s,
                                  u"==12==ERROR: LeakSanitizer: detected memory leaks"_s,
                                  u"==12==ERROR: AddressSanitizer: heap-use-after-free on address"_s}) {
        EXPECT_NONFATAL_FAILURE(RunServerThatWrites(report), "reported a sanitizer finding");
    }
}

// A port probed for later use comes from below the range the system hands out for port 0 and
// for the local end of connections, which would take it before its user does.
TEST(FreeLoopbackPortTest, IsFreeAndBelowTheRangeOfPortZero)
{
    QFile range(u"/proc/sys/net/ipv4/ip_local_port_range"_s);
    ASSERT_TRUE(range.open(QIODevice::ReadOnly));
    const quint16 ephemeral = quint16(range.readAll().simplified().split(' ').value(0).toUInt());
    for (int i = 0; i < 20; ++i) {
        const quint16 port = test::FreeLoopbackPort();
        ASSERT_NE(port, 0);
        if (ephemeral > 16384 + 1024)
            EXPECT_LT(port, ephemeral);
        QTcpServer server;
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, port)) << port;
    }
}

TEST(ServerProcessTest, AnOrdinaryLogFailsNothing)
{
    RunServerThatWrites(u"listening; GET / 200 ok"_s);
}

} // namespace
