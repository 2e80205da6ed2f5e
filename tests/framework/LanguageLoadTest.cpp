#include "data/dataset/SClientDataSet.h"
#include "framework/cliancestro/KListComponents.h"
#include "framework/cliancestro/UCliAncestro.h"
#include "language/KLngWidgetAccess.h"
#include "language/UKLngDefi.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// The provider behind the window's scratch dataset: GN_USUAR and GN_WEBSE as the test sets them.
class FakeProvider : public TCustomRemoteServer {
public:
    bool Connected() const override { return true; }
    void SetConnected(bool) override {}
    // Records the request, then picks the answer by the table named in the command text. The rows
    // are read at the time of the call, so a test can change them between two loads. An unknown
    // query raises an error, which makes an unplanned one show up in the test.
    TProviderPacket OpenProvider(const TProviderRequest &request) override
    {
        Requests.append(request);
        if (request.CommandText.contains(u"GN_USUAR"_s))
            return {{{u"COD_LANG"_s, TFieldType::ftSmallint, 0, false}}, Languages};
        if (request.CommandText.contains(u"GN_WEBSE"_s))
            return {{{u"WES_URLU"_s, TFieldType::ftString, 200, false}}, Urls};
        throw EDatabaseError(u"consulta inesperada"_s);
    }
    TApplyResult ApplyProvider(const TProviderRequest &, const QList<TDeltaRecord> &, int) override
    {
        return {};
    }
    void ExecuteCommand(const TProviderRequest &) override {}

    QList<VariantArray> Languages;
    QList<VariantArray> Urls;
    QList<TProviderRequest> Requests;
};

// Counts the requests that reach it, and answers none of them usefully.
class CountingService {
public:
    CountingService()
    {
        // Binding first, outside the thread, means the port is known as soon as the constructor
        // ends. Only the listening call, which blocks, goes to the thread.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FServer.Post(".*", [this](const httplib::Request &, httplib::Response &res) {
            ++FHits;
            res.status = 500;
        });
        FThread = std::thread([this] { FServer.listen_after_bind(); });
    }
    ~CountingService()
    {
        // stop makes the listening call return; joining first would wait for ever.
        FServer.stop();
        FThread.join();
    }
    QString Url() const { return u"http://127.0.0.1:%1/SKWsAesml.svc/soap"_s.arg(FPort); }
    int Hits() const { return FHits; }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    // Atomic because the handler increments it on a server thread while the test reads it.
    std::atomic<int> FHits{0};
};

// The dataset keeps its command text as lines; the line break is its own.
QStringList Lines(const QString &text)
{
    return text.split(QRegularExpression(u"\\r?\\n"_s), Qt::SkipEmptyParts);
}

class LanguageLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDataSet.SetName(u"CdsTemporal"_s);
        FDataSet.SetProviderName(u"DtsPTemporal"_s);
        FDataSet.SetRemoteServer(&FProvider);
        FList = std::make_unique<TKListComponents>();
        SetKListComponents(FList.get());
        // The shared component has no parent and is put into the list by hand, while the window's
        // own one below is only given the window as parent. The first test checks that both
        // receive the definition.
        FZelnor = new TKLngDefi(nullptr, LngWidgetAccess());
        FZelnor->setObjectName(u"KLngDefiZelnor"_s);
        FList->Add(FZelnor);

        FButton = new QPushButton(u"Aceptar"_s, &FWindow);
        FButton->setObjectName(u"BitBtnAceptar"_s);
        FOwn = new TKLngDefi(&FWindow, LngWidgetAccess());
        FOwn->setObjectName(u"KLngDefi1"_s);
    }
    // The list belongs to the fixture and is destroyed after this call, so the global pointer must
    // not outlive it.
    void TearDown() override { SetKListComponents(nullptr); }

    void StartService()
    {
        ASSERT_TRUE(FDefinitions.isValid());
        QDir().mkpath(FDefinitions.filePath(u"2"_s));
        QFile file(FDefinitions.filePath(u"2/KFerrox.json"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"texto":{"traducciones":[{"original":"Aceptar","traducido":"OK"}]}})");
        file.close();
        ASSERT_TRUE(FService.StartOnFreePort(u"kferrox-translate"_s, {u"--data"_s, FDefinitions.path()}))
            << FService.Output().toStdString();
        FPort = FService.Port();
    }
    QString ServiceUrl() const { return u"http://127.0.0.1:%1/SKWsAesml.svc/soap"_s.arg(FPort); }

    test::ScriptedUi FUi;
    TFrmCliAncestro FWindow{FUi};
    FakeProvider FProvider;
    SClientDataSet FDataSet;
    std::unique_ptr<TKListComponents> FList;
    TKLngDefi *FZelnor = nullptr;
    TKLngDefi *FOwn = nullptr;
    QPushButton *FButton = nullptr;
    QTemporaryDir FDefinitions;
    test::ServerProcess FService;
    quint16 FPort = 0;
};

} // namespace

TEST_F(LanguageLoad, DefinitionReachesEveryLanguageComponent)
{
    StartService();
    FProvider.Languages = {{Variant::SmallInt(2)}};
    // Only the second row is usable: the first is blank and is passed over, the spaces around the
    // second are trimmed, and the third is not reached.
    FProvider.Urls = {
        {Variant(u"  "_s)}, {Variant(u" "_s + ServiceUrl() + u" "_s)}, {Variant(u"http://otro"_s)}};

    FWindow.InicLanguage(&FDataSet, u"ADMIN"_s, u"KFerrox"_s);

    // One query for the user's language, then one for the address. The size is asserted because
    // both entries are indexed below.
    ASSERT_EQ(FProvider.Requests.size(), 2);
    EXPECT_EQ(FProvider.Requests[0].ProviderName, u"DtsPTemporal"_s);
    EXPECT_EQ(
        Lines(FProvider.Requests[0].CommandText),
        (QStringList{u"SELECT COD_LANG"_s, u"FROM GN_USUAR"_s, u"WHERE UPPER(COD_USUA) = :PST_COD_USUA"_s}));
    EXPECT_EQ(FProvider.Requests[0].Params,
              (QList<QPair<QString, Variant>>{{u"PST_COD_USUA"_s, Variant(u"ADMIN"_s)}}));
    EXPECT_EQ(
        Lines(FProvider.Requests[1].CommandText),
        (QStringList{u"SELECT WES_URLU"_s, u"FROM GN_WEBSE"_s, u"WHERE UPPER(TIP_SERV) = :PST_TIP_SERV"_s}));
    EXPECT_EQ(FProvider.Requests[1].Params,
              (QList<QPair<QString, Variant>>{{u"PST_TIP_SERV"_s, Variant(u"EML"_s)}}));
    // The scratch dataset must be left closed, since other code uses it for its own queries.
    EXPECT_FALSE(FDataSet.Active());

    EXPECT_TRUE(FZelnor->JsonText().contains(u"traducciones"_s));
    EXPECT_EQ(FOwn->JsonText(), FZelnor->JsonText());

    // Loading alone does not touch the controls; the button changes from "Aceptar" to "OK" only
    // when the window is translated.
    FWindow.Traducir(&FWindow);
    EXPECT_EQ(FButton->text(), u"OK"_s);
}

TEST_F(LanguageLoad, NoLanguageOrNoServiceMakesNoCall)
{
    CountingService service;
    struct Case {
        const char *What;
        QList<VariantArray> Languages;
        QList<VariantArray> Urls;
    };
    // The first three rows offer a working address, so only the language can stop the call: zero,
    // null, or no user row. The last has language 2 but only a blank and a null address.
    const Case cases[] = {
        {"language 0", {{Variant::SmallInt(0)}}, {{Variant(service.Url())}}},
        {"a null language", {{Variant::Null()}}, {{Variant(service.Url())}}},
        {"user not found", {}, {{Variant(service.Url())}}},
        {"only blank addresses", {{Variant::SmallInt(2)}}, {{Variant(u"   "_s)}, {Variant::Null()}}},
    };
    for (const Case &c : cases) {
        FProvider.Languages = c.Languages;
        FProvider.Urls = c.Urls;
        FWindow.InicLanguage(&FDataSet, u"ADMIN"_s, u"KFerrox"_s);
        EXPECT_EQ(service.Hits(), 0) << c.What;
        EXPECT_TRUE(FZelnor->JsonText().isEmpty()) << c.What;
    }

    // The service is asked once a language and an address exist; its failure is ignored.
    FProvider.Languages = {{Variant::SmallInt(2)}};
    FProvider.Urls = {{Variant(service.Url())}};
    FWindow.InicLanguage(&FDataSet, u"ADMIN"_s, u"KFerrox"_s);
    // Exactly one request: the error status is not retried, and no definition is stored.
    EXPECT_EQ(service.Hits(), 1);
    EXPECT_TRUE(FZelnor->JsonText().isEmpty());
    // Translating without a definition leaves the button's built-in text.
    FWindow.Traducir(&FWindow);
    EXPECT_EQ(FButton->text(), u"Aceptar"_s);

    FWindow.InicLanguage(nullptr, u"ADMIN"_s, u"KFerrox"_s); // no dataset: nothing at all
}

TEST_F(LanguageLoad, ServiceThatIsDownLeavesTheTexts)
{
    FProvider.Languages = {{Variant::SmallInt(2)}};
    // The port was free when asked for and nothing is started on it, so the connection itself
    // fails, unlike the error reply of the counting service.
    FProvider.Urls = {{Variant(u"http://127.0.0.1:%1/SKWsAesml.svc/soap"_s.arg(test::FreeLoopbackPort()))}};
    EXPECT_NO_THROW(FWindow.InicLanguage(&FDataSet, u"ADMIN"_s, u"KFerrox"_s));
    EXPECT_TRUE(FZelnor->JsonText().isEmpty());

    // A failing query is the dataset's error, for the caller to handle.
    FDataSet.SetProviderName(QString());
    EXPECT_ANY_THROW(FWindow.InicLanguage(&FDataSet, u"ADMIN"_s, u"KFerrox"_s));
}
