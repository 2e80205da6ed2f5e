// The document-store client against the real store through a proxy that loses answers, cuts
// requests and stops answering: an upload is sent once, and one whose answer did not come is a
// failure (-1) that says its outcome is unknown, never a silent second copy.

#include "docstore/MTOMDBStoreNativeObject.h"
#include "tests/servers/docstore/StoreBackends.h"
#include "tests/support/FaultProxy.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

using test::FaultProxy;

const QByteArray kUpload = "LoadFileOnNativeStorageVarenta";

class LostAnswer : public ::testing::Test {
protected:
    virtual test::StoreKind Kind() const { return test::StoreKind::Local; }
    void SetUp() override
    {
        KF_MAKE_STORE_BACKEND(Backend, Kind(), Data.path());
        ASSERT_TRUE(Server.StartOnFreePort(u"kferrox-docstore"_s, Backend->Arguments()))
            << Server.Output().toStdString();
        Proxy = std::make_unique<FaultProxy>(Server.Port());
        ASSERT_TRUE(Proxy->Start());
        Client = std::make_unique<TMTOMDBStoreNativeObject>();
        Client->SetURL(
            u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(Proxy->Port()));
    }
    void TearDown() override
    {
        Client.reset();
        Proxy.reset();
    }
    std::unique_ptr<T_SALIDA> Upload(const QByteArray &bytes, const QString &guid)
    {
        Client->DATA()->SetEMPRESA(1);
        Client->DATA()->SetTABLA(u"BI_EMPDO"_s);
        Client->DATA()->SetPROGRAMA(u"FERROX"_s);
        Client->DATA()->SetLLAVE(QString());
        Client->DATA()->SetARCHIVO(u"scan.pdf"_s);
        Client->DATA()->SetTIPO(7);
        Client->DATA()->SetGUID(guid);
        return Client->LoadFileOnNativeStorage(bytes);
    }
    // Files of the attachment, asked of the store itself (past the proxy).
    int FilesUnder(const QString &guid)
    {
        TMTOMDBStoreNativeObject direct;
        direct.SetURL(u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(Server.Port()));
        direct.KEY()->SetEMPRESA(1);
        direct.KEY()->SetGUID(guid);
        const auto listed = direct.ViewListOfAttachments();
        if (listed->CODIGO_SALIDA() != 0)
            return 0;
        return int(QJsonDocument::fromJson(listed->DESCRIPCION_SALIDA().toUtf8()).array().size());
    }

    // Short time-outs for the client objects made from here on.
    test::SettingsRootForTest Home{"[SOAP]\nConnectTimeout=2\nStallTimeout=2\n"};
    QTemporaryDir Data;
    std::unique_ptr<test::StoreBackend> Backend;
    test::ServerProcess Server;
    std::unique_ptr<FaultProxy> Proxy;
    std::unique_ptr<TMTOMDBStoreNativeObject> Client;
};

// The store's back end decides what an upload whose answer was lost leaves: both are run.
class LostAnswerOnEachStore : public LostAnswer, public ::testing::WithParamInterface<test::StoreKind> {
protected:
    test::StoreKind Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Backends, LostAnswerOnEachStore,
                         ::testing::Values(test::StoreKind::Local, test::StoreKind::S3), test::StoreKindName);

TEST_P(LostAnswerOnEachStore, AnUploadWhoseAnswerIsLostIsAFailureAndIsStoredOnce)
{
    struct Case {
        const char *name;
        FaultProxy::Fault fault;
        int delayMs;
        int stored; // copies of the second file the store holds afterwards
    };
    const Case cases[] = {
        {"answer dropped after the store kept the file", FaultProxy::Fault::DropAnswer, 0, 1},
        {"no answer (the request is held past the time-out)", FaultProxy::Fault::Delay, 12000, 0},
        {"request cut", FaultProxy::Fault::CutRequest, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The first upload opens the connection the second one reuses.
        ASSERT_EQ(Upload(QByteArray(200000, 'a'), guid)->CODIGO_SALIDA(), 0);
        const int faults = Proxy->Faults();
        Proxy->AddRule({kUpload, c.fault, 1, 1, 0, 1, c.delayMs});
        QElapsedTimer clock;
        clock.start();
        const auto outcome = Upload(QByteArray(300000, 'b'), guid);
        EXPECT_LT(clock.elapsed(), 30000); // the stall time-out is 2 s
        EXPECT_EQ(Proxy->Faults(), faults + 1);
        EXPECT_EQ(outcome->CODIGO_SALIDA(), -1) << outcome->DESCRIPCION_SALIDA().toStdString();
        EXPECT_EQ(FilesUnder(guid), 1 + c.stored) << outcome->DESCRIPCION_SALIDA().toStdString();
        // The whole request went out: the client cannot tell whether the store applied it.
        EXPECT_TRUE(outcome->DESCRIPCION_SALIDA().contains(u"no se sabe si se aplicó"_s))
            << outcome->DESCRIPCION_SALIDA().toStdString();
        EXPECT_TRUE(outcome->DESCRIPCION_SALIDA().contains(u"127.0.0.1:%1"_s.arg(Proxy->Port())))
            << outcome->DESCRIPCION_SALIDA().toStdString();
        Proxy->ClearRules();
        // The client goes on over a new connection.
        EXPECT_EQ(Upload("c", guid)->CODIGO_SALIDA(), 0);
        EXPECT_EQ(FilesUnder(guid), 2 + c.stored);
    }
}

TEST_F(LostAnswer, AStoreThatStopsAnsweringEndsTheCallAtTheStallTimeOut)
{
    Proxy->AddRule({"IsServiceOnline", FaultProxy::Fault::Delay, 1, 1, 0, 1, 12000});
    QElapsedTimer clock;
    clock.start();
    const auto outcome = Client->IsServiceOnline();
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(outcome->CODIGO_SALIDA(), -1);
    EXPECT_TRUE(outcome->DESCRIPCION_SALIDA().contains(u"dejó de responder durante 2 s"_s))
        << outcome->DESCRIPCION_SALIDA().toStdString();
}

TEST_F(LostAnswer, AStoreThatStopsReadingAnUploadEndsTheCallAndSaysNothingWasApplied)
{
    // A peer that takes the connection and never reads: the upload fills the socket's buffers.
    QTcpServer deaf;
    ASSERT_TRUE(deaf.listen(QHostAddress::LocalHost));
    Client->SetURL(
        u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(deaf.serverPort()));
    QElapsedTimer clock;
    clock.start();
    const auto outcome = Upload(QByteArray(48 << 20, 'x'), QString());
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(outcome->CODIGO_SALIDA(), -1);
    EXPECT_TRUE(outcome->DESCRIPCION_SALIDA().contains(u"dejó de recibir la petición durante 2 s"_s))
        << outcome->DESCRIPCION_SALIDA().toStdString();
    EXPECT_TRUE(outcome->DESCRIPCION_SALIDA().contains(u"no se aplicó"_s))
        << outcome->DESCRIPCION_SALIDA().toStdString();
}

} // namespace
} // namespace kferrox
