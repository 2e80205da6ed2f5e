// HTTPS in the shared serving layer: requests and whole bodies over kept-alive TLS connections,
// handshakes that stall or never start hold no worker, plain HTTP hears to use HTTPS, and with
// a client authority only clients with its certificates get past the handshake.

#include "core/Errors.h"
#include "servers/common/HttpServer.h"
#include "servers/common/HttpServing.h"
#include "servers/common/TlsContext.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <QFile>

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kferrox::servers {
namespace {

using namespace Qt::StringLiterals;

// encodeName gives the bytes the file system uses for a path, which is the form the TLS library
// needs to open the file.
std::string Std(const QString &text)
{
    return QFile::encodeName(text).toStdString();
}

// A raw loopback TCP connection, closed when it goes.
class RawSocket {
public:
    // A constructor cannot use ASSERT, so the outcome is left in Connected for the test to check.
    explicit RawSocket(quint16 port)
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Connected = ::connect(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawSocket() { ::close(FSocket); }
    RawSocket(const RawSocket &) = delete;
    RawSocket &operator=(const RawSocket &) = delete;

    // MSG_NOSIGNAL matters when the server has already closed its side: without it the write would
    // raise SIGPIPE and end the whole test program.
    void Send(const std::string &bytes) const { ::send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // What arrives until the server closes (`closed` true), or until `timeoutMs` without a byte.
    std::string ReadUntilClosed(int timeoutMs, bool &closed) const
    {
        std::string text;
        char buffer[4096];
        closed = false;
        while (true) {
            // The timeout starts anew for each piece received, so the whole call may last longer
            // than timeoutMs if bytes keep coming.
            pollfd entry{FSocket, POLLIN, 0};
            if (::poll(&entry, 1, timeoutMs) <= 0)
                return text;
            const ssize_t count = ::recv(FSocket, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative count an error such as a reset. Both count
            // as closed by the server, and what arrived before is still returned.
            if (count <= 0) {
                closed = true;
                return text;
            }
            text.append(buffer, size_t(count));
        }
    }
    bool Connected = false;

private:
    int FSocket = -1;
};

// An HTTPS HttpServer with one worker on a free loopback port; /echo answers the body it read.
class TlsServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FCertificates.Make()) << FCertificates.Error().toStdString(); }

    void Start(bool requireClientCertificate, const std::function<void(ConnectionLimits &)> &tune = {})
    {
        TlsFiles files{FCertificates.ServerCertificate(), FCertificates.ServerKey(),
                       requireClientCertificate ? FCertificates.CaFile() : QString()};
        FServer.SetTls(TlsContext::Load(files));
        FServer.SetTlsRefusalLog([this](const QString &peer, const QString &reason) {
            std::lock_guard lock(FLogLock);
            FRefusals.append(peer + u": "_s + reason);
        });
        FServer.SetWorkers(1);
        FServer.set_payload_max_length(64 << 20);
        if (tune)
            tune(FServer.Limits());
        FServer.Post("/echo", [this](const httplib::Request &request, httplib::Response &response) {
            ++Handled;
            response.set_content(request.body, "application/octet-stream");
        });
        UseServerSocketDefaults(FServer);
        const int port = FServer.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        Port = quint16(port);
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void TearDown() override
    {
        if (FThread.joinable()) {
            FServer.stop();
            FThread.join();
        }
    }
    // A verifying client trusting the test authority, presenting `certificate` when given.
    std::unique_ptr<httplib::SSLClient> Client(const QString &certificate = {}, const QString &key = {}) const
    {
        auto client =
            certificate.isEmpty()
                ? std::make_unique<httplib::SSLClient>("127.0.0.1", Port)
                : std::make_unique<httplib::SSLClient>("127.0.0.1", Port, Std(certificate), Std(key));
        client->set_ca_cert_path(Std(FCertificates.CaFile()));
        client->enable_server_certificate_verification(true);
        client->set_connection_timeout(5, 0);
        client->set_read_timeout(10, 0);
        return client;
    }
    QStringList Refusals()
    {
        std::lock_guard lock(FLogLock);
        return FRefusals;
    }

    test::TestCertificates FCertificates;
    // The handler and the refusal log use Handled, FLogLock and FRefusals, which are declared
    // later and so destroyed before the server. That works because TearDown stops the server and
    // joins its thread first.
    HttpServer FServer;
    std::thread FThread;
    quint16 Port = 0;
    std::atomic<int> Handled{0};
    std::mutex FLogLock;
    QStringList FRefusals;
};

TEST_F(TlsServer, ServesWholeBodiesOverOneKeptAliveConnection)
{
    Start(false);
    const auto client = Client();
    client->set_keep_alive(true);
    // The sizes are an empty body, a short one and one of 5242887 bytes. The last spans many TLS
    // records, which hold at most 16 KiB each, and does not end on a round boundary.
    for (const size_t size : {size_t(0), size_t(11), size_t(5 << 20) + 7}) {
        std::string body(size, '\0');
        // i * 31 alone repeats every 256 bytes. Adding i / 977 shifts the pattern by one every 977
        // bytes, so lost, repeated or swapped blocks change the comparison.
        for (size_t i = 0; i < size; ++i)
            body[i] = char(i * 31 + i / 977);
        const auto result = client->Post("/echo", body, "application/octet-stream");
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200);
        EXPECT_TRUE(result->body == body) << "size " << size;
    }
    EXPECT_EQ(Handled, 3);
    EXPECT_TRUE(Refusals().isEmpty()) << Refusals().join(u'\n').toStdString();
}

TEST_F(TlsServer, StalledHandshakesHoldNoWorkerAndAreCut)
{
    // A worker that waited for any of them would keep the caller past its 2 s for the header
    // timeout of 4 s.
    Start(false, [](ConnectionLimits &limits) { limits.HeaderTimeoutMs = 4000; });
    // More peers than workers: some never speak, some stop inside their ClientHello.
    std::vector<std::unique_ptr<RawSocket>> stalled;
    for (int i = 0; i < 4; ++i) {
        stalled.push_back(std::make_unique<RawSocket>(Port));
        ASSERT_TRUE(stalled.back()->Connected);
        // Peers 0 and 2 stay silent, while 1 and 3 send a beginning and then nothing more. The
        // length 11 is explicit because the bytes contain zeros, where a plain C string would end.
        if (i % 2)
            stalled.back()->Send(std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11));
    }
    const auto client = Client();
    // These replace the longer limits set in Client(), so waiting for a stalled peer would fail
    // the request instead of only slowing it.
    client->set_connection_timeout(2, 0);
    client->set_read_timeout(2, 0);
    const auto result = client->Post("/echo", "ping", "text/plain");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->body, "ping");
    // Each wait allows 8 seconds of silence, twice the header timeout, so a peer that is never cut
    // fails the check instead of hanging the test.
    for (const auto &peer : stalled) {
        bool closed = false;
        peer->ReadUntilClosed(8000, closed);
        EXPECT_TRUE(closed); // after the header timeout
    }
}

TEST_F(TlsServer, PlainHttpHearsToUseHttps)
{
    Start(false);
    RawSocket plain(Port);
    // The request is complete and would be valid over HTTP, so the refusal can only be due to the
    // missing TLS.
    plain.Send("POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\nping");
    bool closed = false;
    const std::string answer = plain.ReadUntilClosed(5000, closed);
    // The first 12 characters hold the protocol version and the status code, which leaves the
    // wording of the reason free.
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << answer;
    EXPECT_NE(answer.find("https://"), std::string::npos) << answer;
    EXPECT_TRUE(closed);
    EXPECT_EQ(Handled, 0);
}

TEST_F(TlsServer, OnlyClientsWithTheAuthoritysCertificateGetPastTheHandshake)
{
    Start(true);
    struct Case {
        const char *who;
        QString certificate;
        QString key;
        bool served;
    };
    const Case cases[] = {
        {"no certificate", {}, {}, false},
        {"another authority's", FCertificates.OtherClientCertificate(), FCertificates.OtherClientKey(),
         false},
        {"the authority's", FCertificates.ClientCertificate(), FCertificates.ClientKey(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        // Under TLS 1.3 a client can finish its side of the handshake before the server rejects
        // its certificate, so the failure may surface only when reading. The test therefore checks
        // just whether the whole exchange worked.
        const auto result = Client(c.certificate, c.key)->Post("/echo", "ping", "text/plain");
        EXPECT_EQ(bool(result) && result->status == 200 && result->body == "ping", c.served);
    }
    // Only the third client may reach the handler; the two refused ones must not add to the count.
    EXPECT_EQ(Handled, 1);
    // The handshake of each refused client is logged with its address and the reason.
    const QStringList refusals = Refusals();
    ASSERT_EQ(refusals.size(), 2) << refusals.join(u'\n').toStdString();
    for (const QString &line : refusals)
        EXPECT_TRUE(line.startsWith(u"127.0.0.1: "_s)) << line.toStdString();
    EXPECT_TRUE(refusals.first().contains(u"certificate"_s)) << refusals.first().toStdString();
}

TEST(TlsContextLoad, NamesTheFileItCannotUse)
{
    test::TestCertificates certificates;
    ASSERT_TRUE(certificates.Make()) << certificates.Error().toStdString();
    const QString missing = certificates.Path(u"no-existe.pem"_s);
    const QString notPem = certificates.Path(u"servidor.ext"_s);
    struct Case {
        TlsFiles files;
        QString named;
    };
    // Each case spoils one file and expects the message to name it. In the third, both files
    // belong to the test set but the key is not the certificate's, and the key is the one named.
    // The fourth has a key that cannot be read without a passphrase.
    const Case cases[] = {
        {{missing, certificates.ServerKey(), {}}, missing},
        {{notPem, certificates.ServerKey(), {}}, notPem},
        {{certificates.ServerCertificate(), certificates.ClientKey(), {}}, certificates.ClientKey()},
        {{certificates.ServerCertificate(), certificates.EncryptedClientKey(), {}},
         certificates.EncryptedClientKey()},
        {{certificates.ServerCertificate(), certificates.ServerKey(), notPem}, notPem},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        try {
            TlsContext::Load(c.files);
            ADD_FAILURE() << "loaded";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.Message().contains(c.named)) << error.Message().toStdString();
        }
    }
    // The same call with files that fit together must succeed, which shows that the refusals above
    // come from the files and not from the loading itself.
    EXPECT_NO_THROW(TlsContext::Load(
        {certificates.ServerCertificate(), certificates.ServerKey(), certificates.CaFile()}));
}

TEST(ListenRule, OnlyLoopbackAddressesNeedNoTls)
{
    const std::pair<const char *, bool> cases[] = {
        {"127.0.0.1", true}, {"127.0.0.2", true}, {"::1", true},           {"localhost", true},
        {"0.0.0.0", false},  {"::", false},       {"192.168.1.10", false}, {"10.0.0.5", false},
    };
    for (const auto &[host, loopback] : cases)
        EXPECT_EQ(IsLoopbackAddress(QString::fromLatin1(host)), loopback) << host;
}

} // namespace
} // namespace kferrox::servers
