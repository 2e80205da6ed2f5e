// No user can hold the server: a statement past --statement-timeout is cancelled with a clear
// error, one session's many slow statements and slow request bodies leave other users' logins
// answered at once, and nothing of the data changes.

#include "tests/servers/appserver/AppServerFixture.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// A count over a cross join of company 1's employees (180^4 rows): far beyond the limit.
const QString kSlowCount = u"(SELECT COUNT(*) FROM BI_EMPLE a, BI_EMPLE b, BI_EMPLE c, BI_EMPLE d)"_s;

// A change whose condition takes that count first; it would change no value.
const QString kSlowChange =
    u"UPDATE GN_CONSE SET NUM_CONS = NUM_CONS WHERE COD_EMPR = 1 AND NUM_CONS < "_s + kSlowCount;

class ServerHold : public AppServerTest {
protected:
    QStringList ExtraArguments() const override
    {
        return {u"--statement-timeout"_s, u"4"_s, u"--threads"_s, u"4"_s};
    }
    // The consecutive numbers, as MGOMEZ sees them (companies 1 and 2).
    QJsonArray Numbers()
    {
        return FClient
            ->Open(u"DtsPTemporal"_s,
                   u"SELECT COD_EMPR, COD_CONS, NUM_CONS, ACT_HORA FROM GN_CONSE ORDER BY 1, 2"_s)
            .Rows();
    }
    // MGOMEZ's login on a connection of its own, in milliseconds.
    qint64 OtherLoginMs() const
    {
        QElapsedTimer timer;
        timer.start();
        WireClient other = NewClient();
        const WireAnswer login = other.Login(u"MGOMEZ"_s, u"Gomez.2024"_s);
        EXPECT_EQ(login.Result().ToInt(), 0) << login.ErrorMessage().toStdString();
        return timer.elapsed();
    }
};

TEST_P(ServerHold, AStatementPastTheLimitIsCancelledWithAClearError)
{
    const QJsonArray before = Numbers();
    WireClient jruiz = NewClient();
    ASSERT_EQ(jruiz.Login(u"JRUIZ"_s, u"Ruiz.2024"_s).Result().ToInt(), 0);
    QElapsedTimer timer;
    timer.start();
    const WireAnswer change = jruiz.Execute(kSlowChange);
    EXPECT_EQ(change.Result().ToInt(), 1);
    EXPECT_TRUE(change.Arg(2).ToString().contains(u"--statement-timeout"_s))
        << change.Arg(2).ToString().toStdString();
    const WireAnswer query =
        jruiz.Open(u"DtsPTemporal"_s, u"SELECT "_s + kSlowCount + u" AS N FROM GN_EMPRE"_s);
    EXPECT_EQ(query.status, 422);
    EXPECT_TRUE(query.ErrorMessage().contains(u"--statement-timeout"_s))
        << query.ErrorMessage().toStdString();
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(Numbers(), before);
    // The session serves its next statement as before.
    EXPECT_EQ(jruiz.Execute(u"DELETE FROM GN_CORMT WHERE COD_EMPR = :E"_s, {Variant(9)}).Result().ToInt(), 0);
}

TEST_P(ServerHold, OneSessionsSlowStatementsLeaveOtherLoginsAnswered)
{
    const QJsonArray before = Numbers();
    WireClient jruiz = NewClient();
    ASSERT_EQ(jruiz.Login(u"JRUIZ"_s, u"Ruiz.2024"_s).Result().ToInt(), 0);
    // More slow statements of one session at once than the server has workers.
    std::vector<std::thread> attack;
    for (int i = 0; i < 17; ++i)
        attack.emplace_back([&jruiz] {
            WireClient copy = jruiz;
            copy.Execute(kSlowChange);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_LT(OtherLoginMs(), 3000);
    for (std::thread &thread : attack)
        thread.join();
    EXPECT_EQ(Numbers(), before);
}

TEST_P(ServerHold, SlowBodiesLeaveLoginsAnswered)
{
    // Without a login: bodies that announce 8 MB and send one byte.
    std::vector<int> slow;
    for (int i = 0; i < 20; ++i) {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(FServer.Port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        const std::string head =
            "POST /v1/call HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 8000000\r\n\r\n{";
        ASSERT_EQ(::send(socket, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
        slow.push_back(socket);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(OtherLoginMs(), 3000);
    for (const int socket : slow)
        ::close(socket);
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerHold, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

} // namespace
