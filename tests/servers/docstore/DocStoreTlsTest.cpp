// The document store over HTTPS, spoken to by the module's client object: the server is
// verified against the authority that [TLS] of servers.ini names (a wrong one fails with a
// message that says what to change), and with --tls-client-ca the store serves only clients
// whose certificate, named in the same section, its authority signed. The SOAP messages are
// the same as over plain HTTP.

#include "docstore/MTOMDBStoreNativeObject.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

class DocStoreTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FCertificates.Make()) << FCertificates.Error().toStdString();
        ASSERT_TRUE(FHome.isValid());
        FOldHome = qgetenv("ZELNOR_HOME");
        qputenv("ZELNOR_HOME", QFile::encodeName(FHome.path()));
    }
    void TearDown() override
    {
        FServer.Stop();
        qputenv("ZELNOR_HOME", FOldHome);
    }
    void Start(const QStringList &extra)
    {
        ASSERT_TRUE(FServer.StartOnFreePort(u"kferrox-docstore"_s,
                                            QStringList{u"--data"_s, FData.path(), u"--tls-cert"_s,
                                                        FCertificates.ServerCertificate(), u"--tls-key"_s,
                                                        FCertificates.ServerKey()} +
                                                extra))
            << FServer.Output().toStdString();
        FPort = FServer.Port();
    }
    // servers.ini in the settings root, with `tls` as its [TLS] section (none when empty).
    void WriteRegistry(const QByteArray &tls)
    {
        QFile file(QDir(FHome.path()).filePath(u"servers.ini"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[KFerrox.KFerroxDmr]\nPort=8710\n");
        if (!tls.isEmpty())
            file.write("[TLS]\n" + tls);
    }
    QString Url(const QString &scheme = u"https"_s) const
    {
        return u"%1://127.0.0.1:%2/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(scheme).arg(FPort);
    }
    QByteArray Section(const QString &ca, const QString &certificate = {}, const QString &key = {}) const
    {
        QByteArray text = "CAFile=" + QFile::encodeName(ca) + "\n";
        if (!certificate.isEmpty())
            text += "ClientCertificate=" + QFile::encodeName(certificate) +
                    "\nClientKey=" + QFile::encodeName(key) + "\n";
        return text;
    }
    std::unique_ptr<T_SALIDA> IsOnline(const QString &url)
    {
        TMTOMDBStoreNativeObject client;
        client.SetURL(url);
        return client.IsServiceOnline();
    }

    test::TestCertificates FCertificates;
    QTemporaryDir FHome;
    QTemporaryDir FData;
    QByteArray FOldHome;
    test::ServerProcess FServer;
    quint16 FPort = 0;
};

TEST_F(DocStoreTls, TheServerIsVerifiedAgainstTheAuthorityTheRegistryNames)
{
    // One store serves all five cases, since only the client's side changes: the section in
    // servers.ini and the scheme of the URL.
    Start({});
    // `tls` is the body of the section, none when empty, and the description has to contain every
    // text in `says`.
    struct Case {
        const char *what;
        QByteArray tls;
        QString url;
        int code;
        QStringList says;
    };
    const QString registry = QDir(FHome.path()).filePath(u"servers.ini"_s);
    // The last case gives a relative CAFile and expects the full path under FHome in the message:
    // relative names are resolved against the settings root, not the working folder.
    const Case cases[] = {
        {"the right authority", Section(FCertificates.CaFile()), Url(), 0, {u"disponible"_s}},
        {"another authority",
         Section(FCertificates.OtherCaFile()),
         Url(),
         -1,
         {u"no es de confianza"_s, u"CAFile"_s, registry}},
        {"the system's authorities", {}, Url(), -1, {u"no es de confianza"_s}},
        {"plain HTTP to an HTTPS store", Section(FCertificates.CaFile()), Url(u"http"_s), -1, {u"HTTPS"_s}},
        {"an authority file that is not there",
         "CAFile=no-existe.pem\n",
         Url(),
         -1,
         {QDir(FHome.path()).filePath(u"no-existe.pem"_s)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteRegistry(c.tls);
        const auto outcome = IsOnline(c.url);
        EXPECT_EQ(outcome->CODIGO_SALIDA(), c.code);
        for (const QString &text : c.says)
            EXPECT_TRUE(outcome->DESCRIPCION_SALIDA().contains(text))
                << outcome->DESCRIPCION_SALIDA().toStdString() << " lacks " << text.toStdString();
    }
}

TEST_F(DocStoreTls, WithClientAuthenticationOnlyTheAuthoritysClientsAreServed)
{
    // The same authority signs both sides here. Every case below names it as CAFile, so the server
    // is accepted and what fails is the client's own certificate or key.
    Start({u"--tls-client-ca"_s, FCertificates.CaFile()});
    struct Case {
        const char *who;
        QString certificate;
        QString key;
        QString says;
    };
    const QString refusal = u"rechazó la conexión segura"_s;
    const Case refused[] = {
        {"no certificate", {}, {}, refusal},
        {"another authority's certificate", FCertificates.OtherClientCertificate(),
         FCertificates.OtherClientKey(), refusal},
        // Never asked for on a terminal: the key cannot be used, and the message says so.
        {"a key under a passphrase", FCertificates.ClientCertificate(), FCertificates.EncryptedClientKey(),
         u"no se pueden usar"_s},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.who);
        WriteRegistry(Section(FCertificates.CaFile(), c.certificate, c.key));
        const auto outcome = IsOnline(Url());
        EXPECT_EQ(outcome->CODIGO_SALIDA(), -1);
        EXPECT_TRUE(outcome->DESCRIPCION_SALIDA().contains(c.says))
            << outcome->DESCRIPCION_SALIDA().toStdString();
        // Whatever the reason, the message has to name the setting that the user must look at.
        EXPECT_TRUE(outcome->DESCRIPCION_SALIDA().contains(u"ClientCertificate"_s));
    }

    // The right certificate: a document goes in and comes back as it was.
    WriteRegistry(
        Section(FCertificates.CaFile(), FCertificates.ClientCertificate(), FCertificates.ClientKey()));
    // 307217 bytes, not a whole number of KiB. i * 7 alone would repeat every 256 bytes; i / 251
    // shifts the pattern, so byte 0 is 0 but byte 256 is 1793 mod 256 = 1, and a lost or swapped
    // block shows.
    QByteArray bytes(300 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);
    TMTOMDBStoreNativeObject client;
    client.SetURL(Url());
    client.DATA()->SetEMPRESA(1);
    client.DATA()->SetTABLA(u"BI_EMPDO"_s);
    client.DATA()->SetPROGRAMA(u"FERROX"_s);
    client.DATA()->SetARCHIVO(u"contrato.pdf"_s);
    client.DATA()->SetTIPO(3);
    const auto stored = client.LoadFileOnNativeStorage(bytes);
    ASSERT_EQ(stored->CODIGO_SALIDA(), 0) << stored->DESCRIPCION_SALIDA().toStdString();
    // On success the description carries the GUID of the attachment instead of a message.
    const QString guid = stored->DESCRIPCION_SALIDA();
    EXPECT_FALSE(guid.isEmpty());
    // The refused clients stored nothing, so this is the first attachment of a new store and its
    // key is 1. CURRENT 0 is expected to bring back the one file it has.
    client.INFO()->SetEMPRESA(1);
    client.INFO()->SetKEY(1);
    client.INFO()->SetCURRENT(0);
    // Compared inside EXPECT_TRUE so that a failure prints the client's error and not 300 KiB of
    // bytes.
    EXPECT_TRUE(client.GetFileFromNativeStorage() == bytes) << client.ErrorGetFile().toStdString();

    // The store's log tells the operator who was turned away and why.
    FServer.Stop();
    const QStringList refusals =
        FServer.Output().split(u'\n').filter(u"conexión TLS rechazada de 127.0.0.1"_s);
    // Three clients were refused above but two lines are expected: the one whose key is under a
    // passphrase leaves no such line in the store's log.
    EXPECT_EQ(refusals.size(), 2) << FServer.Output().toStdString();
}

} // namespace
} // namespace kferrox
