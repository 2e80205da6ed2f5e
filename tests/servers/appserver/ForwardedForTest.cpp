// The lockout of a client address behind HAProxy: with --trusted-proxy naming HAProxy, each
// client is counted under its own address (the one HAProxy adds to X-Forwarded-For), whatever
// the client writes in that header itself; without it the header changes nothing.

#include "tests/servers/appserver/AppServerFixture.h"

#include "core/VariantJson.h"
#include "tests/support/HaproxyFront.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

const QString kWrong = u"Usuario o clave incorrectos."_s;
const QString kAddressLocked = u"Demasiados intentos fallidos de inicio de sesión desde la dirección %1;"_s;

// A login sent to 127.0.0.1:`port` from the loopback address `source`, as another machine's
// client would, with X-Forwarded-For `claimed` when it is not empty. Status 0 when no answer came.
WireAnswer LoginFrom(const char *source, quint16 port, const QString &user, const QString &password,
                     const QByteArray &claimed = {})
{
    WireAnswer answer;
    const QJsonObject call{
        {u"server"_s, u"KFerrox.KFerroxDmr"_s},
        {u"method"_s, u"ProgramLogin"_s},
        {u"args"_s, QJsonArray{VariantToJson(Variant(LoginRequest(user, password, 1, u"KFerrox"_s))),
                               VariantToJson(Variant(VariantArray())), VariantToJson(Variant(QString()))}}};
    const QByteArray body = QJsonDocument(call).toJson(QJsonDocument::Compact);
    QByteArray request = "POST /v1/call HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                         "Content-Type: application/json\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n";
    if (!claimed.isEmpty())
        request += "X-Forwarded-For: " + claimed + "\r\n";
    request += "\r\n" + body;

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return answer;
    timeval timeout{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(port);
    QByteArray received;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 &&
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        char buffer[16 * 1024];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            received.append(buffer, qsizetype(n));
    }
    ::close(fd);
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (!received.startsWith("HTTP/1.1 ") || end < 0)
        return answer;
    answer.status = received.mid(9, 3).toInt();
    answer.body = QJsonDocument::fromJson(received.mid(end + 4)).object();
    return answer;
}

// Twenty failures from `source`, five for each of four users (each user's own lockout comes at five).
void FailTwentyTimes(const char *source, quint16 port, const QList<QByteArray> &claims)
{
    int i = 0;
    for (const QString &user : {u"ADMIN"_s, u"JRUIZ"_s, u"AUDITOR"_s, u"LVARGAS"_s}) {
        for (int attempt = 0; attempt < 5; ++attempt, ++i) {
            const WireAnswer answer =
                LoginFrom(source, port, user, u"Adivinanza.%1"_s.arg(i), claims.value(i % claims.size()));
            ASSERT_EQ(answer.status, 200) << source;
            ASSERT_EQ(answer.Arg(2).ToString(), kWrong) << source << " " << i;
        }
    }
}

class ForwardedFor : public ::testing::Test {
protected:
    void StartServer(const QStringList &arguments)
    {
        QString error;
        bool skipped = false;
        if (!FServer.Start(Engine::SQLite, arguments, error, skipped))
            FAIL() << error.toStdString();
    }
    AppServerInstance FServer;
};

TEST_F(ForwardedFor, OneClientsGuessesBehindHaproxyLockOutThatClientOnly)
{
    QString why;
    if (!HaproxyFront::Available(&why))
        GTEST_SKIP() << why.toStdString();
    ASSERT_NO_FATAL_FAILURE(StartServer({u"--trusted-proxy"_s, u"127.0.0.1"_s}));
    HaproxyFront front(HaproxyFront::Kind::AppServer, {FServer.Port()});
    ASSERT_TRUE(front.Start(&why)) << why.toStdString();
    ASSERT_TRUE(front.WaitForBackendsUp(1));

    // The guesser names the other client as itself: HAProxy's own entry comes after it.
    ASSERT_NO_FATAL_FAILURE(FailTwentyTimes("127.0.0.2", front.Port(), {"127.0.0.3"}));
    const WireAnswer guesser = LoginFrom("127.0.0.2", front.Port(), u"MGOMEZ"_s, u"Gomez.2024"_s);
    EXPECT_EQ(guesser.Result().ToInt(), 1);
    EXPECT_TRUE(guesser.Arg(2).ToString().startsWith(kAddressLocked.arg(u"127.0.0.2"_s)))
        << guesser.Arg(2).ToString().toStdString();
    // Nor does the guesser's header on its own connection buy it a new address.
    EXPECT_TRUE(LoginFrom("127.0.0.2", front.Port(), u"MGOMEZ"_s, u"Gomez.2024"_s, "127.0.0.4")
                    .Arg(2)
                    .ToString()
                    .startsWith(kAddressLocked.arg(u"127.0.0.2"_s)));

    const WireAnswer clerk = LoginFrom("127.0.0.3", front.Port(), u"MGOMEZ"_s, u"Gomez.2024"_s);
    EXPECT_EQ(clerk.Result().ToInt(), 0) << clerk.Arg(2).ToString().toStdString();
    EXPECT_FALSE(clerk.body.value(u"session"_s).toString().isEmpty());
}

TEST_F(ForwardedFor, WithoutATrustedProxyTheHeaderChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartServer({}));
    // Each guess claims another address, straight to the server.
    ASSERT_NO_FATAL_FAILURE(FailTwentyTimes("127.0.0.2", FServer.Port(),
                                            {"192.0.2.1", "192.0.2.2", "10.1.1.1, 192.0.2.3", "::1"}));
    const WireAnswer guesser =
        LoginFrom("127.0.0.2", FServer.Port(), u"MGOMEZ"_s, u"Gomez.2024"_s, "127.0.0.3");
    EXPECT_EQ(guesser.Result().ToInt(), 1);
    EXPECT_TRUE(guesser.Arg(2).ToString().startsWith(kAddressLocked.arg(u"127.0.0.2"_s)))
        << guesser.Arg(2).ToString().toStdString();
    // The address claimed is not locked out.
    EXPECT_EQ(LoginFrom("127.0.0.3", FServer.Port(), u"MGOMEZ"_s, u"Gomez.2024"_s).Result().ToInt(), 0);
}

} // namespace
