// The clients' [TLS] section of servers.ini: names relative to the file's folder, every file
// it names checked when read, a certificate only with its key, nothing named when absent.

#include "core/ClientTls.h"
#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Each test gets its own folder with a tls subfolder and three files for the settings to name.
class ClientTlsSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir(FDir.path()).mkdir(u"tls"_s));
        // The files are created empty, so these tests rely on Load accepting a file without
        // looking for a valid certificate or key inside.
        for (const QString &name : {u"tls/ca.pem"_s, u"tls/equipo.pem"_s, u"tls/equipo.key"_s}) {
            QFile file(FDir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    QString Write(const QByteArray &text) const
    {
        // The path is the same at each call and the text before it is lost, so a test must load
        // one version before writing the next.
        const QString path = FDir.filePath(u"servers.ini"_s);
        QFile file(path);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }
    QTemporaryDir FDir;
};

TEST_F(ClientTlsSettings, NamesAreTakenFromTheSettingsFolder)
{
    // The certificate is given by its full path and the other two by relative ones, so both forms
    // must lead to the same folder.
    const QString settings =
        Write("[KFerrox.KFerroxDmr]\nPort=8710\n[TLS]\nCAFile=tls/ca.pem\n"
              "ClientCertificate=" +
              QFile::encodeName(FDir.filePath(u"tls/equipo.pem"_s)) + "\nClientKey=tls/equipo.key\n");
    const ClientTls tls = ClientTls::Load(settings);
    EXPECT_EQ(tls.CaFile, FDir.filePath(u"tls/ca.pem"_s));
    EXPECT_EQ(tls.CertificateFile, FDir.filePath(u"tls/equipo.pem"_s));
    EXPECT_EQ(tls.KeyFile, FDir.filePath(u"tls/equipo.key"_s));
    EXPECT_EQ(tls.SettingsFile, settings);

    // No section, or no file: the system's authorities and no client certificate.
    for (const QString &file : {Write("[KFerrox.KFerroxDmr]\nPort=8710\n"), FDir.filePath(u"otro.ini"_s)}) {
        const ClientTls none = ClientTls::Load(file);
        EXPECT_TRUE(none.CaFile.isEmpty() && none.CertificateFile.isEmpty() && none.KeyFile.isEmpty());
    }
}

TEST_F(ClientTlsSettings, WhatCannotBeUsedIsRefusedByName)
{
    // Each text is paired with the word its error must contain. A missing file is reported by its
    // own name; half of a certificate and key pair is reported by the entry that is absent.
    const std::pair<QByteArray, QString> cases[] = {
        {"[TLS]\nCAFile=tls/falta.pem\n", u"falta.pem"_s},
        {"[TLS]\nClientCertificate=tls/equipo.pem\n", u"ClientKey"_s},
        {"[TLS]\nClientKey=tls/equipo.key\n", u"ClientCertificate"_s},
    };
    for (const auto &[text, named] : cases) {
        SCOPED_TRACE(text.toStdString());
        try {
            ClientTls::Load(Write(text));
            ADD_FAILURE() << "accepted";
        } catch (const EInOutError &error) {
            EXPECT_TRUE(error.Message().contains(named)) << error.Message().toStdString();
        }
    }
}

TEST(ClientTlsAddress, OnlyHttpsAddressesSpeakTls)
{
    EXPECT_TRUE(IsHttpsUrl(u"https://docs.example:8720/x"_s));
    // The scheme is recognised in capitals and after a leading blank; an empty address is simply
    // not https.
    EXPECT_TRUE(IsHttpsUrl(u" HTTPS://docs.example/"_s));
    EXPECT_FALSE(IsHttpsUrl(u"http://docs.example/"_s));
    EXPECT_FALSE(IsHttpsUrl(QString()));
}

} // namespace
