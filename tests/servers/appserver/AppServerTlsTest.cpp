// The application server over HTTPS: the module's connection reaches it when servers.ini says
// Scheme=https and verifies it against the authority of [TLS]; the bridge forwards to it over
// HTTPS, verified the same way, and reports a server it cannot trust as a transport error.

#include "core/Errors.h"
#include "data/remote/SDCOMConnection.h"
#include "tests/servers/appserver/AppServerFixture.h"
#include "tests/support/TestCertificates.h"

#include <QDir>
#include <QFile>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

class AppServerTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FCertificates.Make()) << FCertificates.Error().toStdString();
        ASSERT_TRUE(FHome.isValid());
        FOldHome = qgetenv("ZELNOR_HOME");
        qputenv("ZELNOR_HOME", QFile::encodeName(FHome.path()));
        QString error;
        bool skipped = false;
        ASSERT_TRUE(FServer.Start(
            Engine::SQLite,
            {u"--tls-cert"_s, FCertificates.ServerCertificate(), u"--tls-key"_s, FCertificates.ServerKey()},
            error, skipped))
            << error.toStdString();
    }
    void TearDown() override
    {
        FBridge.Stop();
        qputenv("ZELNOR_HOME", FOldHome);
    }
    // servers.ini in the settings root: the server's entry and a [TLS] section trusting `ca`,
    // with the machine's certificate when one is given.
    QString WriteRegistry(const QString &scheme, const QString &ca, const QString &certificate = {},
                          const QString &key = {})
    {
        const QString name = QDir(FHome.path()).filePath(u"servers.ini"_s);
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[KFerrox.KFerroxDmr]\nPort=" + QByteArray::number(FServer.Port()) + "\n");
        if (!scheme.isEmpty())
            file.write("Scheme=" + scheme.toUtf8() + "\n");
        file.write("[TLS]\nCAFile=" + QFile::encodeName(ca) + "\n");
        if (!certificate.isEmpty())
            file.write("ClientCertificate=" + QFile::encodeName(certificate) +
                       "\nClientKey=" + QFile::encodeName(key) + "\n");
        return name;
    }
    // ProgramLogin through the module's connection: its result, or the error that stopped it.
    static QString ModuleLogin()
    {
        SDCOMConnection connection;
        connection.SetServerName(u"KFerrox.KFerroxDmr"_s);
        connection.SetComputerName(u"127.0.0.1"_s);
        Variant request(LoginRequest(u"MGOMEZ"_s, u"Gomez.2024"_s, 1, u"KFerrox"_s));
        Variant response = Variant::ArrayOfSize(0);
        Variant errorText{QString()};
        try {
            return QString::number(
                connection.GetAppServer().Call(u"ProgramLogin"_s, {&request, &response, &errorText}).ToInt());
        } catch (const Exception &error) {
            return error.Message();
        }
    }

    TestCertificates FCertificates;
    QTemporaryDir FHome;
    QByteArray FOldHome;
    AppServerInstance FServer;
    ServerRun FBridge;
};

TEST_F(AppServerTls, TheModulesConnectionVerifiesTheServer)
{
    struct Case {
        const char *what;
        QString scheme;
        QString ca;
        QString says; // empty: the login goes through (result 0)
    };
    const Case cases[] = {
        {"the right authority", u"https"_s, FCertificates.CaFile(), {}},
        {"another authority", u"https"_s, FCertificates.OtherCaFile(), u"no es de confianza"_s},
        {"plain HTTP to an HTTPS server", {}, FCertificates.CaFile(), u"HTTPS"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteRegistry(c.scheme, c.ca);
        const QString login = ModuleLogin();
        if (c.says.isEmpty()) {
            EXPECT_EQ(login, u"0"_s);
        } else {
            EXPECT_TRUE(login.contains(c.says)) << login.toStdString();
        }
    }
}

TEST_F(AppServerTls, TheBridgeForwardsOverHttpsToAServerItTrusts)
{
    struct Case {
        const char *what;
        QString registryScheme;
        QStringList arguments;
        QString ca;
        int status;
        QString says;
    };
    const Case cases[] = {
        {"Scheme=https in the registry", u"https"_s, {}, FCertificates.CaFile(), 200, {}},
        {"--target-scheme https", {}, {u"--target-scheme"_s, u"https"_s}, FCertificates.CaFile(), 200, {}},
        {"a server of another authority",
         u"https"_s,
         {},
         FCertificates.OtherCaFile(),
         502,
         u"no es de confianza"_s},
        // The server's plain-text refusal passes through, as every answer of the server does.
        {"plain HTTP to an HTTPS server", {}, {}, FCertificates.CaFile(), 400, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString registry = WriteRegistry(c.registryScheme, c.ca);
        ASSERT_TRUE(FBridge.Start(QStringList{u"--bridge"_s, u"--registry"_s, registry} + c.arguments,
                                  QDir(FHome.path()).filePath(u"bridge.log"_s)))
            << FBridge.Output().toStdString();
        WireClient program(FBridge.Port());
        program.KeepConnection();
        const WireAnswer login = program.Login(u"MGOMEZ"_s, u"Gomez.2024"_s);
        EXPECT_EQ(login.status, c.status) << login.ErrorMessage().toStdString();
        if (c.status == 200) {
            EXPECT_EQ(login.Result().ToInt(), 0);
            EXPECT_EQ(program.Open(u"SPrvdrBoDocum"_s).Rows().size(), 12);
        } else if (!c.says.isEmpty()) {
            EXPECT_EQ(login.ErrorKind(), u"transport"_s);
            EXPECT_TRUE(login.ErrorMessage().contains(c.says)) << login.ErrorMessage().toStdString();
        }
        FBridge.Stop();
    }
}

TEST_F(AppServerTls, AServerThatChecksClientsServesOnlyTheMachinesWithItsCertificate)
{
    QString error;
    ASSERT_TRUE(FServer.Restart({u"--tls-cert"_s, FCertificates.ServerCertificate(), u"--tls-key"_s,
                                 FCertificates.ServerKey(), u"--tls-client-ca"_s, FCertificates.CaFile()},
                                error))
        << error.toStdString();
    WriteRegistry(u"https"_s, FCertificates.CaFile());
    EXPECT_TRUE(ModuleLogin().contains(u"rechazó la conexión segura"_s)) << ModuleLogin().toStdString();
    const QString registry = WriteRegistry(u"https"_s, FCertificates.CaFile(),
                                           FCertificates.ClientCertificate(), FCertificates.ClientKey());
    EXPECT_EQ(ModuleLogin(), u"0"_s);

    // The bridge presents the same section's certificate.
    ASSERT_TRUE(FBridge.Start({u"--bridge"_s, u"--registry"_s, registry},
                              QDir(FHome.path()).filePath(u"bridge.log"_s)))
        << FBridge.Output().toStdString();
    WireClient program(FBridge.Port());
    const WireAnswer login = program.Login(u"MGOMEZ"_s, u"Gomez.2024"_s);
    EXPECT_EQ(login.status, 200) << login.ErrorMessage().toStdString();
    EXPECT_EQ(login.Result().ToInt(), 0);
}

} // namespace
