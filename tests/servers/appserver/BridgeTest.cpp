// The local bridge: forwards to the server Set_Appserver names, for the connection that named
// it alone and only when its configuration allows that server, keeps each session with the
// server that opened it, reports a server it cannot reach as a transport error, keeps one
// connection to the server for each of its clients' connections and passes long answers on as
// they come.

#include "core/VariantJson.h"
#include "tests/servers/appserver/AppServerFixture.h"
#include "tests/support/StubListening.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <QJsonDocument>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

class AppServerBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        bool skipped = false;
        ASSERT_TRUE(FServer.Start(Engine::SQLite, {}, error, skipped)) << error.toStdString();
    }
    bool StartBridge(const QStringList &arguments)
    {
        const bool started = FBridge.Start(QStringList{u"--bridge"_s} + arguments,
                                           QDir(FDir.path()).filePath(u"bridge.log"_s));
        FBridgePort = FBridge.Port();
        return started;
    }
    static WireAnswer SetAppserver(WireClient &client, const QString &computer)
    {
        return client.Call(u"Set_Appserver"_s, {Variant(u"Socket"_s), Variant(computer)});
    }

    AppServerInstance FServer;
    QTemporaryDir FDir;
    ServerRun FBridge;
    quint16 FBridgePort = 0;
};

TEST_F(AppServerBridge, ForwardsToTheServerSetAppserverNames)
{
    ASSERT_TRUE(StartBridge({u"--target-port"_s, QString::number(FServer.Port())}))
        << FBridge.Output().toStdString();
    WireClient program(FBridgePort);
    program.KeepConnection();
    const WireAnswer set = SetAppserver(program, u"localhost"_s);
    EXPECT_EQ(set.status, 200);
    EXPECT_TRUE(set.Result().IsEmpty());
    ASSERT_EQ(program.Login(u"MGOMEZ"_s, u"Gomez.2024"_s).Result().ToInt(), 0);
    EXPECT_EQ(program.Open(u"SPrvdrBoDocum"_s).Rows().size(), 12);
    EXPECT_EQ(program.Execute(u"DELETE FROM GN_CORMT WHERE COD_EMPR = :E"_s, {Variant(9)}).Result().ToInt(),
              0);

    // The server's own answers pass through unchanged.
    EXPECT_EQ(program.Open(u"SPrvdrInventado"_s).status, 404);
    WireClient stranger(FBridgePort);
    stranger.session = u"00112233445566778899aabbccddeeff"_s;
    EXPECT_EQ(stranger.Open(u"SPrvdrBoDocum"_s).status, 401);
    EXPECT_EQ(stranger.Post(u"/v1/call"_s, "not json").status, 400);

    // Another program names a computer where nothing answers: it gets a transport error,
    // while the first keeps talking to the server that opened its session.
    WireClient other(FBridgePort);
    other.KeepConnection();
    EXPECT_EQ(SetAppserver(other, u"127.0.0.2"_s).status, 200);
    const WireAnswer unreachable = other.Login(u"MGOMEZ"_s, u"Gomez.2024"_s);
    EXPECT_EQ(unreachable.status, 502);
    EXPECT_EQ(unreachable.ErrorKind(), u"transport"_s);
    EXPECT_TRUE(unreachable.ErrorMessage().contains(u"127.0.0.2"_s));
    EXPECT_EQ(program.Open(u"SPrvdrBoDocum"_s).Rows().size(), 12);
}

TEST_F(AppServerBridge, ASetAppserverMovesOnlyTheConnectionThatSentIt)
{
    ASSERT_TRUE(StartBridge({u"--target-port"_s, QString::number(FServer.Port())}))
        << FBridge.Output().toStdString();
    // One client names a computer where nothing answers; another, on its own connection,
    // logs in right after without naming any: its password must still go to this machine.
    WireClient mover(FBridgePort);
    mover.KeepConnection();
    ASSERT_EQ(SetAppserver(mover, u"127.0.0.2"_s).status, 200);
    WireClient program(FBridgePort);
    program.KeepConnection();
    const WireAnswer login = program.Login(u"MGOMEZ"_s, u"Gomez.2024"_s);
    ASSERT_EQ(login.status, 200) << login.ErrorMessage().toStdString();
    EXPECT_EQ(login.Result().ToInt(), 0);
    // The choice did hold for the connection that made it.
    const WireAnswer moved = mover.Login(u"MGOMEZ"_s, u"Gomez.2024"_s);
    EXPECT_EQ(moved.status, 502);
    EXPECT_TRUE(moved.ErrorMessage().contains(u"127.0.0.2"_s)) << moved.ErrorMessage().toStdString();
}

// One call on a connection of its own from local port `localPort`, ended with a reset (so the
// port can be taken again at once); the answer's HTTP status, 0 when none came.
int CallFromPort(quint16 bridgePort, quint16 localPort, const QString &method, const VariantArray &args)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(localPort);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in bridge = local;
    bridge.sin_port = htons(bridgePort);
    int status = 0;
    if (::bind(socket, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 &&
        ::connect(socket, reinterpret_cast<sockaddr *>(&bridge), sizeof bridge) == 0) {
        QJsonArray jsonArgs;
        for (const Variant &arg : args)
            jsonArgs.append(VariantToJson(arg));
        const QByteArray body = QJsonDocument(QJsonObject{{u"server"_s, u"KFerrox.KFerroxDmr"_s},
                                                          {u"method"_s, method},
                                                          {u"args"_s, jsonArgs}})
                                    .toJson(QJsonDocument::Compact);
        const QByteArray request =
            "POST /v1/call HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body;
        if (::send(socket, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            char head[64] = {};
            pollfd entry{socket, POLLIN, 0};
            if (::poll(&entry, 1, 15000) > 0 && ::recv(socket, head, sizeof head - 1, 0) > 12)
                status = QByteArray(head + 9, 3).toInt();
        }
    }
    const linger reset{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(socket);
    return status;
}

TEST_F(AppServerBridge, AChoiceEndsWithItsConnection)
{
    ASSERT_TRUE(StartBridge({u"--target-port"_s, QString::number(FServer.Port())}))
        << FBridge.Output().toStdString();
    // A local program names a server of its own and leaves; a login that comes later from the
    // same address and port is a new connection and goes to this machine.
    const quint16 port = FreeLoopbackPort();
    ASSERT_EQ(
        CallFromPort(FBridgePort, port, u"Set_Appserver"_s, {Variant(u"Socket"_s), Variant(u"127.0.0.2"_s)}),
        200);
    const VariantArray login{Variant(LoginRequest(u"MGOMEZ"_s, u"Gomez.2024"_s, 1, u"KFerrox"_s)),
                             Variant(VariantArray()), Variant(QString())};
    int status = 0;
    for (int attempt = 0; attempt < 50 && status == 0; ++attempt) {
        status = CallFromPort(FBridgePort, port, u"ProgramLogin"_s, login);
        if (status == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(status, 200) << "the login went to the server a closed connection had named";
}

TEST_F(AppServerBridge, RefusesServersItsConfigurationDoesNotName)
{
    const QString registry = QDir(FDir.path()).filePath(u"servers.ini"_s);
    QFile file(registry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[KFerrox.KFerroxDmr]\nHost=nomina-central\nPort=" + QByteArray::number(FServer.Port()) +
               "\n");
    file.close();
    struct Case {
        QStringList arguments;
        QString computer;
        int status;
    };
    const QStringList target{u"--target-port"_s, QString::number(FServer.Port())};
    const QStringList withRegistry = target + QStringList{u"--registry"_s, registry};
    const Case cases[] = {
        {target, u"servidor-rrhh"_s, 403},
        {target, u"10.20.30.40"_s, 403},
        {target, u"nomina-central"_s, 403},
        {target + QStringList{u"--allow-host"_s, u"servidor-rrhh"_s}, u"SERVIDOR-RRHH"_s, 200},
        {withRegistry, u"nomina-central"_s, 200},
        {withRegistry, u"servidor-rrhh"_s, 403},
        {target, u"localhost"_s, 200},
        {target, u"127.0.0.2"_s, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.arguments.join(u' ') + u" -> "_s + c.computer).toStdString());
        FBridge.Stop();
        ASSERT_TRUE(StartBridge(c.arguments)) << FBridge.Output().toStdString();
        WireClient program(FBridgePort);
        program.KeepConnection();
        const WireAnswer set = SetAppserver(program, c.computer);
        EXPECT_EQ(set.status, c.status);
        if (c.status != 403)
            continue;
        EXPECT_EQ(set.ErrorKind(), u"forbidden"_s);
        EXPECT_TRUE(set.ErrorMessage().contains(c.computer)) << set.ErrorMessage().toStdString();
        // The refused name moved nothing: the login goes to this machine.
        EXPECT_EQ(program.Login(u"MGOMEZ"_s, u"Gomez.2024"_s).Result().ToInt(), 0);
    }
}

TEST_F(AppServerBridge, TakesTheServerPortFromTheRegistry)
{
    const QString registry = QDir(FDir.path()).filePath(u"servers.ini"_s);
    QFile file(registry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[KFerrox.KFerroxDmr]\nCLSID={6F1C2A57-3B8E-4D21-9A4C-2E7B5D8F1C03}\nPort=" +
               QByteArray::number(FServer.Port()) + "\n");
    file.close();
    ASSERT_TRUE(StartBridge({u"--registry"_s, registry})) << FBridge.Output().toStdString();
    WireClient program(FBridgePort);
    EXPECT_EQ(SetAppserver(program, QString()).status, 200);
    EXPECT_EQ(program.Login(u"ADMIN"_s, u"Admin.2024"_s).Result().ToInt(), 0);
}

TEST_F(AppServerBridge, FindsTheSettingsRootsRegistryAsTheClientDoes)
{
    // The client matches the file name without regard to case; the bridge must find the same file.
    QFile file(QDir(FDir.path()).filePath(u"Servers.INI"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[KFerrox.KFerroxDmr]\nPort=" + QByteArray::number(FServer.Port()) + "\n");
    file.close();
    const QByteArray saved = qgetenv("ZELNOR_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("ZELNOR_HOME");
    qputenv("ZELNOR_HOME", FDir.path().toLocal8Bit());
    const bool started = StartBridge({});
    if (wasSet)
        qputenv("ZELNOR_HOME", saved);
    else
        qunsetenv("ZELNOR_HOME");
    ASSERT_TRUE(started) << FBridge.Output().toStdString();
    WireClient program(FBridgePort);
    EXPECT_EQ(SetAppserver(program, QString()).status, 200);
    const WireAnswer login = program.Login(u"ADMIN"_s, u"Admin.2024"_s);
    ASSERT_EQ(login.status, 200) << login.ErrorMessage().toStdString();
    EXPECT_EQ(login.Result().ToInt(), 0);
}

} // namespace

// A stand-in for the server that tells on which connection each request came, and answers a
// provider with a long JSON answer in chunks, whole or cut halfway.
class BridgeToAStubServer : public ::testing::Test {
protected:
    static constexpr int kRows = 40000;

    void SetUp() override
    {
        FStub.Post("/v1/call", [this](const httplib::Request &request, httplib::Response &response) {
            Record(request);
            response.set_content(R"({"ok":true,"result":{"t":"empty"},"args":[]})", "application/json");
        });
        FStub.Post("/v1/open", [this](const httplib::Request &request, httplib::Response &response) {
            Record(request);
            const bool cut = request.body.find("cortada") != std::string::npos;
            response.set_chunked_content_provider(
                "application/json", [cut, row = 0](size_t, httplib::DataSink &sink) mutable {
                    std::string block = row == 0 ? R"({"ok":true,"fields":[],"rows":[)" : "";
                    for (int i = 0; i < 1000; ++i, ++row)
                        block += (row ? ",[" : "[") + std::to_string(row) + R"(,"fila de relleno"])";
                    if (cut && row > kRows / 2)
                        return false;
                    sink.write(block.data(), block.size());
                    if (row >= kRows) {
                        sink.write("]}", 2);
                        sink.done();
                    }
                    return true;
                });
        });
        FStubPort = FStub.bind_to_any_port("127.0.0.1");
        ASSERT_GT(FStubPort, 0);
        FListening.Start(FStub, FStubPort);
        ASSERT_TRUE(FBridge.Start({u"--bridge"_s, u"--target-port"_s, QString::number(FStubPort)},
                                  QDir(FDir.path()).filePath(u"bridge.log"_s)))
            << FBridge.Output().toStdString();
        FBridgePort = FBridge.Port();
    }
    void TearDown() override
    {
        FBridge.Stop();
        FListening.Stop(FStub);
    }
    void Record(const httplib::Request &request)
    {
        std::lock_guard lock(FMutex);
        ++FRequestsByPort[request.remote_port];
    }

    httplib::Server FStub;
    StubListening FListening;
    int FStubPort = 0;
    std::mutex FMutex;
    std::map<int, int> FRequestsByPort;
    QTemporaryDir FDir;
    ServerRun FBridge;
    quint16 FBridgePort = 0;
};

TEST_F(BridgeToAStubServer, EachClientConnectionKeepsOneConnectionToTheServer)
{
    WireClient first(FBridgePort), second(FBridgePort);
    first.KeepConnection();
    second.KeepConnection();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first.Call(u"BuscarFechaServidor"_s, {}).status, 200);
        EXPECT_EQ(second.Call(u"BuscarFechaServidor"_s, {}).status, 200);
    }
    EXPECT_EQ(first.Open(u"DtsPTemporal"_s, u"SELECT 1"_s).Rows().size(), kRows);
    std::lock_guard lock(FMutex);
    ASSERT_EQ(FRequestsByPort.size(), 2u);
    std::vector<int> counts;
    for (const auto &[port, count] : FRequestsByPort)
        counts.push_back(count);
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<int>{3, 4}));
}

TEST_F(BridgeToAStubServer, ALongAnswerPassesThroughWholeAndACutOneStaysCut)
{
    WireClient program(FBridgePort);
    program.KeepConnection();
    const WireAnswer whole = program.Open(u"DtsPTemporal"_s, u"SELECT 1"_s);
    ASSERT_EQ(whole.status, 200);
    ASSERT_EQ(whole.Rows().size(), kRows);
    EXPECT_EQ(whole.Rows().last().toArray().at(0).toInt(), kRows - 1);

    // Cut after the bridge began to answer: its client sees the answer cut, never a shorter one.
    const WireAnswer cut = program.Open(u"DtsPTemporal"_s, u"SELECT 'cortada'"_s);
    EXPECT_EQ(cut.status, 0);
    // And the bridge goes on serving.
    EXPECT_EQ(program.Call(u"BuscarFechaServidor"_s, {}).status, 200);
}
