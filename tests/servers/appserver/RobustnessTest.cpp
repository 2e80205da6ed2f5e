// What does not depend on the engine, on SQLite: bad requests, the request log, the launch
// marker.

#include "tests/servers/appserver/AppServerFixture.h"

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// Sends a running application server nine requests it must turn down and checks that each answer
// carries the expected status, error kind and a message. The same session then has to open a
// provider normally, and the server's output is searched for what the log must and must not hold.
// A second suite starts the server with an extra argument and looks at the results of logging in
// under it.
class AppServerRobustness : public AppServerTest {};

TEST_P(AppServerRobustness, BadRequestsGetClearErrorsAndTheServerKeepsServing)
{
    struct Case {
        const char16_t *path;
        QByteArray body;
        int status;
        const char16_t *kind;
    };
    const QByteArray session = FClient->session.toUtf8();
    // A provider nobody knows is a 404, a known one opened without its commandText is a 400, and
    // one whose SQL the database rejects is a 422.
    const Case cases[] = {
        {u"/v1/call", "this is not json", 400, u"malformed"},
        {u"/v1/call", "[1, 2]", 400, u"malformed"},
        {u"/v1/call", R"({"args": []})", 400, u"malformed"},
        {u"/v1/call", R"({"method": "EjecutarSQL", "args": [{"t": "nonsense"}]})", 400, u"malformed"},
        {u"/v1/open", R"({"session": ")" + session + R"(", "provider": "SPrvdrInventado"})", 404, u"unknown"},
        {u"/v1/open", R"({"session": ")" + session + R"(", "provider": "DtsPTemporal"})", 400, u"malformed"},
        {u"/v1/open",
         R"({"session": ")" + session + R"(", "provider": "DtsPTemporal", "commandText": "SELEC 1"})", 422,
         u"database"},
        {u"/v1/open", R"({"session": ")" + session + R"(", "provider": "SPrvdrBiDocum", "params": []})", 400,
         u"malformed"},
        {u"/v1/nada", R"({})", 404, u"unknown"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const WireAnswer answer = FClient->Post(QString::fromUtf16(c.path), c.body);
        EXPECT_EQ(answer.status, c.status);
        // The default of true makes an answer without a boolean "ok" fail here too.
        EXPECT_FALSE(answer.body.value(u"ok"_s).toBool(true));
        EXPECT_EQ(answer.ErrorKind(), QString::fromUtf16(c.kind));
        EXPECT_FALSE(answer.ErrorMessage().isEmpty());
    }
    // Uses the session of the refused requests, so none of them may have ended it.
    EXPECT_EQ(FClient->Open(u"SPrvdrBiEmple"_s).Rows().size(), 180);
    // A name that carries a line break must not start a line of its own in the log.
    EXPECT_EQ(FClient->Call(u"Inventado\nFORJADO: sesion abierta"_s, {}).status, 404);

    // The request log names what was asked, never a password or a token.
    FServer.Stop();
    const QString log = FServer.Output();
    // The doubled backslash matches a literal backslash and n: the break is written as an escape,
    // not dropped.
    EXPECT_TRUE(log.contains(u"Inventado\\nFORJADO"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"\nFORJADO"_s));
    EXPECT_TRUE(log.contains(u"ProgramLogin"_s));
    EXPECT_TRUE(log.contains(u"SPrvdrBiEmple"_s));
    EXPECT_FALSE(log.contains(u"Gomez.2024"_s));
    EXPECT_FALSE(log.contains(FClient->session));
}

INSTANTIATE_TEST_SUITE_P(Engines, AppServerRobustness, ::testing::Values(Engine::SQLite), EngineName);

class LaunchMarkerServer : public AppServerTest {
protected:
    QStringList ExtraArguments() const override { return {u"--require-launch-marker"_s}; }
    // Starts the server and a client without logging in, so the test makes the first login itself.
    // A failed start ends SetUp, and the test body is then not run.
    void SetUp() override
    {
        QString error;
        bool skipped = false;
        ASSERT_TRUE(FServer.Start(GetParam(), ExtraArguments(), error, skipped)) << error.toStdString();
        FClient = std::make_unique<WireClient>(FServer.Port());
    }
};

TEST_P(LaunchMarkerServer, AcceptsWithResultTwo)
{
    const WireAnswer answer = FClient->Login(u"MGOMEZ"_s, u"Gomez.2024"_s);
    // Result 2 still opens a usable session, as the next two checks show, while a wrong password
    // gives 1.
    EXPECT_EQ(answer.Result().ToInt(), 2);
    EXPECT_FALSE(FClient->session.isEmpty());
    EXPECT_EQ(FClient->Open(u"SPrvdrBoDocum"_s).Rows().size(), 12);
    EXPECT_EQ(FClient->Login(u"MGOMEZ"_s, u"otra"_s).Result().ToInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, LaunchMarkerServer, ::testing::Values(Engine::SQLite), EngineName);

} // namespace
