// What large requests cost the server: a body above the limit is refused from its header, a
// name far too long for one is refused without being repeated, a big but allowed request is
// served, and large bodies beyond the server's budget wait for room, then get 503.

#include "tests/servers/appserver/AppServerFixture.h"

#include <QTcpSocket>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

class AppServerRequestSize : public AppServerTest {
protected:
    QStringList ExtraArguments() const override
    {
        return {u"--body-budget-mib"_s, u"16"_s, u"--body-wait-seconds"_s, u"1"_s};
    }

    // An open whose parameter text makes the body exactly `size` bytes.
    QByteArray OpenOfSize(qsizetype size) const
    {
        const QByteArray head = R"({"session":")" + FClient->session.toUtf8() +
                                R"(","provider":"DtsPTemporal","commandText":"SELECT COD_EMPR FROM GN_EMPRE )"
                                R"(WHERE NOM_EMPR = :PST_NOMBRE","params":[{"name":"PST_NOMBRE","value":)"
                                R"({"t":"string","v":")";
        const QByteArray tail = R"("}}]})";
        return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
    }

    // Sends a request's header and the first `sent` bytes of its body; the rest waits.
    bool StartRequest(QTcpSocket &socket, const QByteArray &body, qsizetype sent) const
    {
        socket.connectToHost(u"127.0.0.1"_s, FServer.Port());
        if (!socket.waitForConnected(5000))
            return false;
        socket.write("POST /v1/open HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     "Content-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n");
        socket.write(body.left(sent));
        while (socket.bytesToWrite() > 0)
            if (!socket.waitForBytesWritten(5000))
                return false;
        return true;
    }

    static QByteArray StatusLine(QTcpSocket &socket)
    {
        while (!socket.canReadLine())
            if (!socket.waitForReadyRead(20000))
                return {};
        return socket.readLine().trimmed();
    }
};

TEST_P(AppServerRequestSize, ABodyOverTheLimitIsRefusedFromItsHeader)
{
    QTcpSocket big; // 600 MiB declared, none of it sent
    big.connectToHost(u"127.0.0.1"_s, FServer.Port());
    ASSERT_TRUE(big.waitForConnected(5000));
    big.write("POST /v1/open HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 629145600\r\n\r\n");
    EXPECT_EQ(StatusLine(big), "HTTP/1.1 413 Payload Too Large");
}

TEST_P(AppServerRequestSize, ANameTooLongIsRefusedAndRepeatedNowhere)
{
    const QByteArray name(4 << 20, 'P');
    const WireAnswer answer = FClient->Post(u"/v1/open"_s, R"({"session":")" + FClient->session.toUtf8() +
                                                               R"(","provider":")" + name + R"("})");
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.ErrorKind(), u"malformed"_s);
    EXPECT_LT(answer.ErrorMessage().size(), 200);
    FServer.Stop();
    EXPECT_LT(FServer.Output().size(), 64 * 1024) << "the name reached the log";
}

TEST_P(AppServerRequestSize, LargeBodiesBeyondTheBudgetWaitThenGet503)
{
    const qsizetype size = 12 << 20;
    const QByteArray first = OpenOfSize(size);
    QTcpSocket held;
    ASSERT_TRUE(StartRequest(held, first, size / 2)); // holds 12 of the 16 MiB

    WireClient other(FServer.Port());
    other.session = FClient->session;
    const WireAnswer refused = other.Post(u"/v1/open"_s, OpenOfSize(size));
    EXPECT_EQ(refused.status, 503);

    // The held request, once whole, is served: a big but allowed request works.
    held.write(first.mid(size / 2));
    EXPECT_EQ(StatusLine(held), "HTTP/1.1 200 OK");
    held.disconnectFromHost();

    const WireAnswer served = other.Post(u"/v1/open"_s, OpenOfSize(size));
    EXPECT_EQ(served.status, 200);
    EXPECT_TRUE(served.body.value(u"ok"_s).toBool());
    EXPECT_EQ(served.Rows().size(), 0);
}

// curl asks before every body beyond 1 MB: large requests one after another, more of them than the
// server has large-body slots, are each served.
TEST_P(AppServerRequestSize, LargeBodiesSentAfter100ContinueAreServedOneAfterAnother)
{
    for (int i = 0; i < 10; ++i) {
        const qsizetype size = (9 << 20) + i * (23 << 20) / 9; // 9 to 32 MiB
        EXPECT_EQ(PostExpectingContinue(FServer.Port(), "/v1/open", "application/json", OpenOfSize(size)),
                  "HTTP/1.1 200 OK")
            << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AppServerRequestSize, ::testing::Values(Engine::SQLite), EngineName);

} // namespace
