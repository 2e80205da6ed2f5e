// A server started for a test fails that test when its output carries a sanitizer report: in a
// sanitizer build a leak or a bad read shows only there, since nobody waits on a server's exit.

#include "tests/support/TestSupport.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// A stand-in server: writes `report`, listens on `port` until it is stopped.
void RunServerThatWrites(const QString &report, quint16 port)
{
    const QString script = uR"(
import signal, socket, sys
sys.stdout.write(sys.argv[1] + "\n"); sys.stdout.flush()
signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[2]))); s.listen()
while True: s.accept()[0].close()
)"_s;
    test::ServerProcess server;
    ASSERT_TRUE(server.Start(u"/usr/bin/python3"_s, {u"-c"_s, script, report, QString::number(port)}, port))
        << server.Output().toStdString();
    server.Stop();
}

TEST(ServerProcessTest, ASanitizerReportInTheOutputFailsTheTest)
{
    for (const QString &report : {u"../servers/x.cpp:12:3: runtime error: shift exponent 40 is too large"_s,
                                  u"==12==ERROR: LeakSanitizer: detected memory leaks"_s,
                                  u"==12==ERROR: AddressSanitizer: heap-use-after-free on address"_s}) {
        const quint16 port = test::FreeLoopbackPort();
        EXPECT_NONFATAL_FAILURE(RunServerThatWrites(report, port), "reported a sanitizer finding");
    }
}

TEST(ServerProcessTest, AnOrdinaryLogFailsNothing)
{
    RunServerThatWrites(u"listening; GET / 200 ok"_s, test::FreeLoopbackPort());
}

} // namespace
