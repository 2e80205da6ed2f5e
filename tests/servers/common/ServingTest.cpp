// Each server (and the bridge) listens where --listen says and writes one log line per request
// on standard error; under systemd the lines carry the syslog priority instead of a time stamp.
// Beyond loopback a server starts only with TLS, or when told --insecure.

#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Arguments holds what the program needs apart from --listen and --port, which the tests append
// per run. The result of Request is ignored, because the tests look only at the log.
struct Server {
    QString Name; // as the log writes it
    QString Program;
    QStringList Arguments;
    std::function<void(httplib::Client &)> Request;
    QString RequestLine; // what the request's log line holds after the name
};

// The bridge is the appserver binary run with --bridge, so its Name differs from its Program. It
// forwards to closedPort, a port that was free when picked, so its request gets logged without any
// upstream server running.
QList<Server> Servers(const QTemporaryDir &dir, quint16 closedPort)
{
    // This must be the same path that SetUp seeds, or the appserver would open a database without
    // the demo data.
    const QString db = dir.filePath(u"demo.db"_s);
    return {
        {u"kferrox-appserver"_s,
         u"kferrox-appserver"_s,
         {u"--db"_s, db},
         [](httplib::Client &c) { c.Post("/wire/open", "{}", "application/json"); },
         u"POST /wire/open "_s},
        {u"kferrox-bridge"_s,
         u"kferrox-appserver"_s,
         {u"--bridge"_s, u"--target-port"_s, QString::number(closedPort)},
         [](httplib::Client &c) { c.Post("/wire/call", "{}", "application/json"); },
         u"POST /wire/call "_s},
        {u"kferrox-docstore"_s,
         u"kferrox-docstore"_s,
         {u"--data"_s, dir.filePath(u"store"_s)},
         [](httplib::Client &c) { c.Get("/MTOMServiceManager/SMTOMServiceManager.svc?singleWsdl"); },
         u"127.0.0.1 GET "_s},
        {u"kferrox-translate"_s,
         u"kferrox-translate"_s,
         {},
         [](httplib::Client &c) { c.Get("/SKWsAesml.svc?wsdl"); },
         u"GET /SKWsAesml.svc wsdl 200 ok "_s},
    };
}

class Serving : public ::testing::Test {
protected:
    void SetUp() override
    {
        // FDir belongs to the fixture, so each test seeds its own database. The seeding process
        // has to end with code 0 before a server opens the file.
        QProcess seed;
        test::StopWithTest(seed);
        seed.start(test::BinPath(u"kferrox-appserver"_s),
                   {u"--db"_s, FDir.filePath(u"demo.db"_s), u"--init-db"_s, u"--seed"_s, u"demo"_s});
        ASSERT_TRUE(seed.waitForFinished(30000));
        ASSERT_EQ(seed.exitCode(), 0);
    }
    // The variable is set in the test process itself. Removing it here also covers a test that
    // returned early on a failed ASSERT, so later tests do not start servers that log in the
    // systemd format.
    void TearDown() override { qunsetenv("JOURNAL_STREAM"); }

    // Starts the server on a free port, asks once, stops it and returns its log lines.
    QStringList LogOf(const Server &server, const QStringList &extra)
    {
        test::ServerProcess process;
        const bool started = process.StartOnFreePort(server.Program, server.Arguments + extra);
        EXPECT_TRUE(started) << process.Output().toStdString();
        if (!started)
            return {};
        httplib::Client client("127.0.0.1", process.Port());
        server.Request(client);
        process.Stop();
        return process.Output().split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir FDir;
};

TEST_F(Serving, UnderSystemdEveryLineCarriesItsPriority)
{
    // Child processes inherit this variable, which systemd sets for services whose output goes to
    // the journal. It must be set before the first server starts.
    qputenv("JOURNAL_STREAM", "8:12345");
    for (const Server &server : Servers(FDir, test::FreeLoopbackPort())) {
        SCOPED_TRACE(server.Name.toStdString());
        const QStringList lines = LogOf(server, {u"--listen"_s, u"127.0.0.1"_s});
        // Three is the least a run can give: the listening line, the one for the request and the
        // one for the stop. Checking it first also keeps first() and last() off an empty list.
        ASSERT_GE(lines.size(), 3) << lines.join(u'\n').toStdString();
        const QString prefix = u"<6>%1: "_s.arg(server.Name);
        // In syslog, 6 is informational and 4 a warning. Either may occur among the lines, while
        // the listening, request and stop lines below must carry 6.
        for (const QString &line : lines)
            EXPECT_TRUE(QRegularExpression(u"^<[46]>%1: \\S"_s.arg(server.Name)).match(line).hasMatch())
                << line.toStdString();
        EXPECT_TRUE(lines.first().startsWith(prefix) &&
                    lines.first().contains(u"escuchando en http://127.0.0.1:"_s))
            << lines.first().toStdString();
        // filter() keeps the lines that contain the text, so a size of 1 proves both that the
        // request was logged and that it was logged once.
        EXPECT_EQ(lines.filter(prefix + server.RequestLine).size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.last(), prefix + u"detenido"_s);
    }
}

TEST_F(Serving, OnATerminalLinesAreTimeStampedAndLoopbackIsTheDefault)
{
    for (const Server &server : Servers(FDir, test::FreeLoopbackPort())) {
        SCOPED_TRACE(server.Name.toStdString());
        const QStringList lines = LogOf(server, {});
        ASSERT_GE(lines.size(), 3) << lines.join(u'\n').toStdString();
        // Date and time are joined by T and end in three digits of milliseconds. The name must
        // follow after a single space, with no priority in front.
        const QRegularExpression stamped(
            u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} %1: "_s.arg(server.Name));
        for (const QString &line : lines)
            EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
        EXPECT_TRUE(lines.first().contains(u"escuchando en http://127.0.0.1:"_s))
            << lines.first().toStdString();
        EXPECT_EQ(lines.filter(u": "_s + server.RequestLine).size(), 1) << lines.join(u'\n').toStdString();
    }
}

TEST_F(Serving, BeyondLoopbackOnlyWithTlsOrWhenToldInsecure)
{
    test::TestCertificates certificates;
    ASSERT_TRUE(certificates.Make()) << certificates.Error().toStdString();
    const QStringList tls{u"--tls-cert"_s, certificates.ServerCertificate(), u"--tls-key"_s,
                          certificates.ServerKey()};
    struct Case {
        const char *what;
        QStringList arguments;
        bool starts;
        QString says; // in the refusal, or in the log of a server that starts
    };
    const Case cases[] = {
        {"loopback", {u"--listen"_s, u"127.0.0.1"_s}, true, u"escuchando en http://127.0.0.1:"_s},
        {"every address without TLS", {u"--listen"_s, u"0.0.0.0"_s}, false, u"--insecure"_s},
        {"every address, insecure", {u"--listen"_s, u"0.0.0.0"_s, u"--insecure"_s}, true, u"sin cifrar"_s},
        {"every address with TLS", QStringList{u"--listen"_s, u"0.0.0.0"_s} + tls, true,
         u"escuchando en https://0.0.0.0:"_s},
        {"a certificate without its key",
         {u"--tls-cert"_s, certificates.ServerCertificate()},
         false,
         u"--tls-key"_s},
        {"a client authority without TLS",
         {u"--tls-client-ca"_s, certificates.CaFile()},
         false,
         u"--tls-cert"_s},
    };
    for (const Server &server : Servers(FDir, test::FreeLoopbackPort())) {
        for (const Case &c : cases) {
            SCOPED_TRACE(server.Name.toStdString() + ": " + c.what);
            const QStringList arguments = server.Arguments + c.arguments;
            if (c.starts) {
                test::ServerProcess process;
                EXPECT_TRUE(process.StartOnFreePort(server.Program, arguments))
                    << process.Output().toStdString();
                process.Stop();
                EXPECT_TRUE(process.Output().contains(c.says)) << process.Output().toStdString();
                continue;
            }
            QProcess refused;
            refused.start(test::BinPath(server.Program), arguments + QStringList{u"--port"_s, u"0"_s});
            ASSERT_TRUE(refused.waitForFinished(15000));
            EXPECT_EQ(refused.exitCode(), 2);
            const QString error = QString::fromLocal8Bit(refused.readAllStandardError());
            EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
        }
    }
}

TEST_F(Serving, PortZeroTakesAFreePortAndTheStartUpLineNamesIt)
{
    for (const Server &server : Servers(FDir, test::FreeLoopbackPort())) {
        SCOPED_TRACE(server.Name.toStdString());
        test::ServerProcess process;
        ASSERT_TRUE(process.StartOnFreePort(server.Program, server.Arguments))
            << process.Output().toStdString();
        ASSERT_NE(process.Port(), 0);
        EXPECT_TRUE(test::ProcessListensOn(process.ProcessId(), process.Port()));
        httplib::Client client("127.0.0.1", process.Port());
        server.Request(client);
        process.Stop();
        EXPECT_EQ(process.Output().count(server.RequestLine), 1) << process.Output().toStdString();
    }
}

// Another program listening on the port a server was told to take is not taken for that server:
// the start fails (the server cannot bind) instead of the test speaking to a stranger.
TEST_F(Serving, AStartIsReadyOnlyWhenTheServerItselfListens)
{
    QTcpServer stranger;
    ASSERT_TRUE(stranger.listen(QHostAddress::LocalHost, 0));
    EXPECT_FALSE(test::ProcessListensOn(QCoreApplication::applicationPid(), test::FreeLoopbackPort()));
    EXPECT_TRUE(test::ProcessListensOn(QCoreApplication::applicationPid(), stranger.serverPort()));
    for (const Server &server : Servers(FDir, test::FreeLoopbackPort())) {
        SCOPED_TRACE(server.Name.toStdString());
        test::ServerProcess process;
        EXPECT_FALSE(
            process.Start(server.Program,
                          server.Arguments + QStringList{u"--port"_s, QString::number(stranger.serverPort())},
                          stranger.serverPort()))
            << process.Output().toStdString();
        EXPECT_FALSE(test::ProcessListensOn(process.ProcessId(), stranger.serverPort()));
    }
}

} // namespace

namespace {

// The store's request line names the client: the connection's address, or the one a trusted
// proxy reports in X-Forwarded-For (never what the client wrote before it).
TEST_F(Serving, TheStoresLogNamesTheClientATrustedProxyReports)
{
    const struct {
        QStringList trusted;
        std::string header;
        QString line;
    } cases[] = {
        {{}, "192.0.2.7", u" 127.0.0.1 GET "_s},
        {{u"--trusted-proxy"_s, u"10.0.0.1"_s}, "192.0.2.7", u" 127.0.0.1 GET "_s},
        {{u"--trusted-proxy"_s, u"127.0.0.1"_s}, "192.0.2.7", u" 192.0.2.7 GET "_s},
        {{u"--trusted-proxy"_s, u"10.0.0.1"_s, u"--trusted-proxy"_s, u"127.0.0.0/8"_s},
         "203.0.113.9, 192.0.2.7",
         u" 192.0.2.7 GET "_s},
        {{u"--trusted-proxy"_s, u"127.0.0.1"_s}, "192.0.2.7 [forged]", u" 127.0.0.1 GET "_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trusted.join(u' ').toStdString() + " / " + c.header);
        test::ServerProcess process;
        ASSERT_TRUE(process.StartOnFreePort(u"kferrox-docstore"_s,
                                            QStringList{u"--data"_s, FDir.filePath(u"store"_s)} + c.trusted))
            << process.Output().toStdString();
        httplib::Client client("127.0.0.1", process.Port());
        EXPECT_TRUE(client.Get("/MTOMServiceManager/SMTOMServiceManager.svc?singleWsdl",
                               {{"X-Forwarded-For", c.header}}));
        process.Stop();
        EXPECT_EQ(process.Output().count(c.line), 1) << process.Output().toStdString();
    }
}

TEST_F(Serving, ATrustedProxyIsAnAddressOrANetworkOfAServer)
{
    const struct {
        QStringList arguments;
    } cases[] = {
        {{u"kferrox-docstore"_s, u"--data"_s, FDir.filePath(u"store"_s), u"--trusted-proxy"_s, u"haproxy"_s}},
        {{u"kferrox-appserver"_s, u"--db"_s, FDir.filePath(u"demo.db"_s), u"--trusted-proxy"_s,
          u"10.0.0.0/33"_s}},
        {{u"kferrox-appserver"_s, u"--bridge"_s, u"--trusted-proxy"_s, u"127.0.0.1"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcess process;
        test::StopWithTest(process);
        process.start(test::BinPath(c.arguments.first()), c.arguments.mid(1));
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(process.readAllStandardError().contains("--trusted-proxy"));
    }
}

} // namespace

namespace {

// A connection from another loopback address (another machine), closed when it goes.
class SourcedConnection {
public:
    SourcedConnection(const char *source, quint16 port)
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Connected = ::bind(FSocket, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0 &&
                    ::connect(FSocket, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
    }
    ~SourcedConnection() { ::close(FSocket); }
    SourcedConnection(const SourcedConnection &) = delete;
    SourcedConnection &operator=(const SourcedConnection &) = delete;

    // The status line of the answer to a GET of `path`; empty when none came within 5 s.
    std::string Get(const std::string &path) const
    {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(FSocket, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return {};
        std::string text;
        char buffer[4096];
        while (text.find("\r\n") == std::string::npos) {
            pollfd entry{FSocket, POLLIN, 0};
            if (::poll(&entry, 1, 5000) <= 0)
                return {};
            const ssize_t count = ::recv(FSocket, buffer, sizeof buffer, 0);
            if (count <= 0)
                return {};
            text.append(buffer, size_t(count));
        }
        return text.substr(0, text.find("\r\n"));
    }
    bool Connected = false;

private:
    int FSocket = -1;
};

// Behind HAProxy every client comes from the proxy's address: both servers hold a trusted proxy's
// connections to no address's share (64), and any other address to it.
TEST_F(Serving, ATrustedProxyIsNotHeldToOneAddresssShareOfConnections)
{
    constexpr int kShare = 64;
    const struct {
        QStringList arguments;
        std::string path;
    } servers[] = {
        {{u"kferrox-appserver"_s, u"--db"_s, FDir.filePath(u"demo.db"_s)}, "/status"},
        {{u"kferrox-docstore"_s, u"--data"_s, FDir.filePath(u"store"_s)},
         "/MTOMServiceManager/SMTOMServiceManager.svc"},
    };
    for (const auto &server : servers) {
        for (const bool trusted : {true, false}) {
            SCOPED_TRACE(server.arguments.first().toStdString() + (trusted ? " trusting" : " not trusting"));
            test::ServerProcess process;
            const QStringList trust{u"--trusted-proxy"_s, trusted ? u"127.0.0.2"_s : u"127.0.0.3"_s};
            ASSERT_TRUE(process.StartOnFreePort(server.arguments.first(), server.arguments.mid(1) + trust))
                << process.Output().toStdString();
            std::vector<std::unique_ptr<SourcedConnection>> held;
            for (int i = 0; i < kShare; ++i) {
                held.push_back(std::make_unique<SourcedConnection>("127.0.0.2", process.Port()));
                ASSERT_TRUE(held.back()->Connected);
                ASSERT_EQ(held.back()->Get(server.path), "HTTP/1.1 200 OK") << i;
            }
            SourcedConnection extra("127.0.0.2", process.Port());
            ASSERT_TRUE(extra.Connected);
            EXPECT_EQ(extra.Get(server.path),
                      trusted ? "HTTP/1.1 200 OK" : "HTTP/1.1 503 Service Unavailable");
            held.clear();
            process.Stop();
        }
    }
}

} // namespace
