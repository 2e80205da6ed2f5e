// The whole road of the language texts: the user's language and the service address read
// from the application server's database, the definition fetched from kferrox-translate,
// and the importer's own windows translated with it. With KFERROX_SCREENSHOT_DIR set, the
// translated windows are also written there as PNG files.

#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"
#include "framework/cliancestro/KListComponents.h"
#include "framework/cliancestro/UCliAncestro.h"
#include "host/SessionContext.h"
#include "importer/DFerrox.h"
#include "importer/DLLUFORM.h"
#include "importer/UTransactionBlock.h"
#include "language/KLngWidgetAccess.h"
#include "language/UKLngDefi.h"
#include "tests/framework/AdministrarBase.h"
#include "tests/framework/Screenshot.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// The demo seed's credentials live beside it, not in the tests.
QString DemoPassword(const QString &user)
{
    // Each line of the file is a user, a semicolon and the password. A file that cannot be opened
    // and a user who is not listed both give an empty string, which SetUp turns into a failure.
    QFile file(QString::fromUtf8(KFERROX_DEMO_PASSWORDS));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // The semicolon is part of the prefix, so a user whose name merely begins with the wanted one
    // does not match.
    const QString prefix = user + u";"_s;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &line : lines)
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    return QString();
}

class TranslatedWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FDir = new QTemporaryDir;
        const QString db = QDir(FDir->path()).filePath(u"kferrox.db"_s);
        QProcess seed;
        test::StopWithTest(seed);
        seed.setProcessChannelMode(QProcess::MergedChannels);
        seed.start(test::BinPath(u"kferrox-appserver"_s),
                   {u"--db"_s, db, u"--init-db"_s, u"--seed"_s, u"demo"_s});
        ASSERT_TRUE(seed.waitForFinished(60000) && seed.exitCode() == 0) << seed.readAll().toStdString();

        FAppServer = new test::ServerProcess;
        ASSERT_TRUE(FAppServer->StartOnFreePort(u"kferrox-appserver"_s, {u"--db"_s, db}))
            << FAppServer->Output().toStdString();
        FAppPort = FAppServer->Port();
        FTranslate = new test::ServerProcess; // the definitions shipped beside the binary
        ASSERT_TRUE(FTranslate->StartOnFreePort(u"kferrox-translate"_s, {}))
            << FTranslate->Output().toStdString();
        FTranslatePort = FTranslate->Port();
    }
    static void TearDownTestSuite()
    {
        delete FTranslate;
        delete FAppServer;
        delete FDir;
    }

    void SetUp() override
    {
        auto registry = std::make_shared<TServerRegistry>();
        // The registry ties the server's name to the port chosen for this run, so the connection
        // can be set up by name as below.
        registry->Register({u"KFerrox.KFerroxDmr"_s, QUuid::createUuid(), FAppPort, QString()});
        FConnection.SetName(u"DCOMCnction"_s);
        FConnection.SetRegistry(registry);
        FConnection.SetComputerName(u"127.0.0.1"_s);
        FConnection.SetServerName(u"KFerrox.KFerroxDmr"_s);
        const QString password = DemoPassword(u"ADMIN"_s);
        ASSERT_FALSE(password.isEmpty()) << "no demo password for ADMIN in db/demo/passwords.txt";
        // The eight places follow the same order as the request PedidoLogin builds: the empty
        // login datum, user, password, type, company, program, client address and protocol.
        Variant request =
            Variant::Array({Variant(QString()), Variant(u"ADMIN"_s), Variant(password), Variant(u"C"_s),
                            Variant(1), Variant(u"KFERROX"_s), Variant(u"127.0.0.1"_s), Variant(u"DCOM"_s)});
        Variant response;
        Variant error;
        // The arguments are passed by address so that the server's answer and error text can come
        // back in them. Zero means the login was accepted; any other result stops the test with
        // the error text.
        ASSERT_EQ(FConnection.GetAppServer().Call(u"ProgramLogin"_s, {&request, &response, &error}).ToInt(),
                  0)
            << error.ToString().toStdString();

        // The scratch dataset works through the connection that has just logged in, so its queries
        // run in that session.
        FTemporal.SetName(u"CdsTemporal"_s);
        FTemporal.SetProviderName(u"DtsPTemporal"_s);
        FTemporal.SetRemoteServer(&FConnection);
        // The global list is set before any language component is created or looked up.
        SetKListComponents(&FList);
        FZelnor = new TKLngDefi(nullptr, LngWidgetAccess());
        FZelnor->setObjectName(u"KLngDefiZelnor"_s);
        FList.Add(FZelnor);
    }
    void TearDown() override { SetKListComponents(nullptr); }

    // What the administrator changes past the server: the module may not write users or web
    // services.
    static void Administrar(const QString &statement, const QVariantList &values)
    {
        test::AdministrarBase(QDir(FDir->path()).filePath(u"kferrox.db"_s), statement, values);
    }

    // Static because the suite's set-up has no fixture object to store them in; each test gets a
    // new fixture and reads the same processes and ports.
    static inline QTemporaryDir *FDir = nullptr;
    static inline test::ServerProcess *FAppServer = nullptr;
    static inline test::ServerProcess *FTranslate = nullptr;
    static inline quint16 FAppPort = 0;
    static inline quint16 FTranslatePort = 0;

    test::ScriptedUi FUi;
    SDCOMConnection FConnection;
    SClientDataSet FTemporal;
    TKListComponents FList;
    TKLngDefi *FZelnor = nullptr;
    TFrmCliAncestro FWindow{FUi};
};

} // namespace

TEST_F(TranslatedWindows, GenericCallsReachTheServer)
{
    Variant out;
    QString error;
    // Zero means success. The result comes back in out, here an array of one element, and the
    // error text stays empty.
    EXPECT_EQ(FWindow.ExecRemoteFunction(&FConnection, u"VersionServidor"_s, Variant(), out, error), 0);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(out.ArrayCount(), 1);
    EXPECT_FALSE(out[0].ToString().isEmpty());

    // The server's own error text is kept.
    EXPECT_EQ(
        FWindow.ExecRemoteFunction(&FConnection, u"NoExiste"_s, Variant::Array({Variant(1)}), out, error), 1);
    EXPECT_TRUE(error.contains(u"'NoExiste' no existe"_s)) << error.toStdString();
    // After a failed call out is an empty array, not the version text left from the call above, so
    // a caller cannot take an old result for a new one.
    EXPECT_EQ(out, Variant(VariantArray()));
}

TEST_F(TranslatedWindows, UserWithEnglishSeesTheImporterWindowsInEnglish)
{
    // The demo users keep the built-in texts.
    FWindow.InicLanguage(&FTemporal, u"ADMIN"_s, u"KFerrox"_s);
    EXPECT_TRUE(FZelnor->JsonText().isEmpty());

    Administrar(u"UPDATE GN_USUAR SET COD_LANG = ? WHERE COD_USUA = ?"_s, {2, u"ADMIN"_s});
    Administrar(u"UPDATE GN_WEBSE SET WES_URLU = ? WHERE TIP_SERV = ?"_s,
                {u"http://127.0.0.1:%1/SKWsAesml.svc/soap"_s.arg(FTranslatePort), u"EML"_s});
    FWindow.InicLanguage(&FTemporal, u"ADMIN"_s, u"KFerrox"_s);
    ASSERT_FALSE(FZelnor->JsonText().isEmpty());

    TCaptura captura(nullptr, FUi);
    FWindow.Traducir(&captura);
    const std::pair<const char16_t *, const char16_t *> capturaTexts[] = {
        {u"Label3", u"Column"},          {u"Label4", u"Incremental search"},
        {u"Label5", u"Search by value"}, {u"BitBtnAceptar", u"OK"},
        {u"BitBtn2", u"Cancel"},         {u"BitBtn3", u"Help"},
    };
    for (const auto &[name, text] : capturaTexts) {
        const QObject *control = captura.findChild<QObject *>(QString::fromUtf16(name));
        ASSERT_NE(control, nullptr) << QString::fromUtf16(name).toStdString();
        EXPECT_EQ(control->property("text").toString(), QString::fromUtf16(text));
    }
    test::Screenshot(captura, u"Captura-en.png"_s);

    TSessionContext session;
    TDtmFerrox dtmFerrox(nullptr, session, FUi);
    TFrmTransactionBlock transfer(nullptr, dtmFerrox, FUi);
    FWindow.Traducir(&transfer);
    EXPECT_EQ(transfer.findChild<QPushButton *>(u"SpdBttnTransferir"_s)->text(), u"&Transfer"_s);
    EXPECT_EQ(transfer.findChild<QPushButton *>(u"SpdBttnSave"_s)->text(), u"&Save log"_s);
    EXPECT_EQ(transfer.findChild<QPushButton *>(u"BitBtn3"_s)->text(), u"E&xit"_s);
    test::Screenshot(transfer, u"FrmTransactionBlock-en.png"_s);
}
