// The HaproxyFront fixture over real servers of each kind: its health check tells a working
// server from one that only answers HTTP, and a server that dies is taken out without a
// request through the front failing.

#include "tests/support/HaproxyFront.h"
#include "tests/devtools/DevToolsSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kferrox::test {
namespace {

using Kind = HaproxyFront::Kind;

struct KindCase {
    const char *Name;
    Kind FrontKind;
};

void PrintTo(const KindCase &kind, std::ostream *out)
{
    *out << kind.Name;
}

class HaproxyFrontTest : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override
    {
        QString why;
        if (!HaproxyFront::Available(&why))
            GTEST_SKIP() << "HAProxy is not installed: " << why.toStdString();
        ASSERT_TRUE(Data.isValid());
    }

    // A server of the kind, on a port of its own.
    std::unique_ptr<ServerProcess> StartServer(int n)
    {
        auto server = std::make_unique<ServerProcess>();
        const QString folder = Data.filePath(QStringLiteral("store-%1").arg(n));
        bool started = false;
        if (GetParam().FrontKind == Kind::DocumentStore) {
            QDir().mkpath(folder);
            started = server->StartOnFreePort(QStringLiteral("kferrox-docstore"),
                                              {QStringLiteral("--data"), folder});
        } else {
            const QString database = Data.filePath(QStringLiteral("app.db"));
            if (!QFileInfo::exists(database)) {
                EXPECT_EQ(RunTool(BinPath(QStringLiteral("kferrox-appserver")),
                                  {QStringLiteral("--db"), database, QStringLiteral("--init-db")})
                              .ExitCode,
                          0);
            }
            started = server->StartOnFreePort(QStringLiteral("kferrox-appserver"),
                                              {QStringLiteral("--db"), database});
        }
        EXPECT_TRUE(started) << server->Output().toStdString();
        return server;
    }

    // An HTTP server that is not one of ours: it answers, but not the health check.
    std::unique_ptr<ServerProcess> StartPlainHttp()
    {
        auto server = std::make_unique<ServerProcess>();
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        const quint16 port = FreeLoopbackPort();
        EXPECT_TRUE(server->Start(python,
                                  {QStringLiteral("-m"), QStringLiteral("http.server"), QString::number(port),
                                   QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                   QStringLiteral("--directory"), Data.path()},
                                  port))
            << server->Output().toStdString();
        return server;
    }

    // The kind's own health request through the front: its HTTP status, 0 without an answer.
    int AskThroughFront(const HaproxyFront &front)
    {
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(front.Port());
        QStringList arguments{
            QStringLiteral("-s"), QStringLiteral("-o"),           QStringLiteral("/dev/null"),
            QStringLiteral("-w"), QStringLiteral("%{http_code}"), QStringLiteral("--max-time"),
            QStringLiteral("10")};
        if (GetParam().FrontKind == Kind::DocumentStore)
            arguments
                << QStringLiteral("-H") << QStringLiteral("Content-Type: text/xml; charset=utf-8")
                << QStringLiteral("-H")
                << QStringLiteral(
                       "SOAPAction: \"Corvanta.MTOM.Documentation/IMTOMServiceManager/IsServiceOnline\"")
                << QStringLiteral("--data-binary")
                << QStringLiteral("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                                  "<IsServiceOnline xmlns=\"Corvanta.MTOM.Documentation\"/></s:Body>"
                                  "</s:Envelope>")
                << base + QStringLiteral("/MTOMServiceManager/SMTOMServiceManager.svc");
        else
            arguments << base + QStringLiteral("/status");
        return RunTool(QStringLiteral("curl"), arguments).Out.toInt();
    }

    QTemporaryDir Data;
};

TEST_P(HaproxyFrontTest, KeepsAnsweringWhenABackEndDies)
{
    std::unique_ptr<ServerProcess> first = StartServer(1), second = StartServer(2), plain = StartPlainHttp();
    ASSERT_FALSE(HasFailure());
    HaproxyFront front(GetParam().FrontKind, {first->Port(), second->Port(), plain->Port()});
    QString error;
    ASSERT_TRUE(front.Start(&error)) << error.toStdString();
    EXPECT_TRUE(front.Port() != 0);

    // The plain server answers HTTP but not the kind's check, so it never counts.
    ASSERT_TRUE(front.WaitForBackendsUp(2)) << "up: " << front.BackendsUp();
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(AskThroughFront(front), 200) << "request " << i;
    EXPECT_EQ(front.BackendsUp(), 2);

    // Right after the kill the checks have not seen it yet: a refused connection is sent on
    // to the other server.
    first->Kill();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(AskThroughFront(front), 200) << "request " << i << " after the kill";
    EXPECT_TRUE(front.WaitForBackendsUp(1)) << "up: " << front.BackendsUp();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(AskThroughFront(front), 200) << "request " << i << " with one server";

    front.Stop();
    EXPECT_EQ(front.BackendsUp(), -1);
    EXPECT_EQ(AskThroughFront(front), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HaproxyFrontTest,
                         ::testing::Values(KindCase{"DocumentStore", Kind::DocumentStore},
                                           KindCase{"AppServer", Kind::AppServer}),
                         [](const ::testing::TestParamInfo<KindCase> &info) {
                             return std::string(info.param.Name);
                         });

} // namespace
} // namespace kferrox::test
