/*
 * Loads server registries from INI text and checks which entries come out and which texts are
 * refused. Each text is written to a temporary file, loaded, and looked up by program ID or class
 * GUID. The file is laid over built-in defaults, so the tests look both at servers it names and at
 * servers it leaves out.
 */
#include "core/Errors.h"
#include "data/remote/TServerRegistry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Returns the path so that the call can stand inside Load. The QFile is closed when it goes out of
// scope, so the text is on disk before Load reads it.
QString Write(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString path = dir.filePath(u"servers.ini"_s);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

TEST(ServerRegistry, ReadsEntriesAndKeepsTheDefaults)
{
    QTemporaryDir dir;
    const TServerRegistry registry = TServerRegistry::Load(
        Write(dir, "[KFerrox.KFerroxDmr]\nCLSID={6D1C1A2E-3F4B-4C5D-8E9F-0A1B2C3D4E5F}\nPort=9710\n"
                   "[Otro.Servidor]\nCLSID={11111111-2222-3333-4444-555555555555}\nPort=9000\nHost=appsrv\n"
                   "Scheme=HTTPS\n[TLS]\nCAFile=ca.pem\n"));
    // Lookup ignores case, and the port from the file wins over the default 8710.
    EXPECT_EQ(registry.Find(u"kferrox.kferroxdmr"_s)->Port, 9710);
    EXPECT_EQ(registry.Find(u"KFerroxBD.KFerrox"_s)->Port, 8711); // default kept
    EXPECT_EQ(registry.Find(u"Otro.Servidor"_s)->Host, u"appsrv"_s);
    // The scheme is stored in lower case however it was written; an entry without one gets http,
    // as the next line shows.
    EXPECT_EQ(registry.Find(u"Otro.Servidor"_s)->Scheme, u"https"_s);
    EXPECT_EQ(registry.Find(u"KFerrox.KFerroxDmr"_s)->Scheme, u"http"_s);
    EXPECT_FALSE(registry.Find(u"TLS"_s)); // the clients' TLS settings are no server
    EXPECT_EQ(*registry.ProgIDFromClassID(QUuid(u"{11111111-2222-3333-4444-555555555555}"_s)),
              u"Otro.Servidor"_s);
    EXPECT_EQ(*registry.ClassIDFromProgID(u"KFerrox.KFerroxDmr"_s),
              QUuid(u"{6D1C1A2E-3F4B-4C5D-8E9F-0A1B2C3D4E5F}"_s));
    EXPECT_EQ(*registry.ProgIDFromClassID(QUuid(u"{b2d84e61-95c3-4a7f-8d0e-41f6a93c27b5}"_s)),
              u"KFerroxBD.KFerrox"_s); // the defaults keep their class GUIDs
    EXPECT_FALSE(registry.Find(u"Nadie"_s));

    // A missing file is not an error and leaves the defaults.
    EXPECT_EQ(TServerRegistry::Load(dir.filePath(u"missing.ini"_s)).Find(u"KFerrox.KFerroxDmr"_s)->Port,
              8710);
}

TEST(ServerRegistry, MalformedEntriesAreRefused)
{
    // One bad value per text, here a port above 65535, makes the whole load fail instead of
    // dropping the entry.
    for (const QByteArray &text : {QByteArray("[A]\nPort=70000\n"), QByteArray("[A]\nPort=x\n"),
                                   QByteArray("[A]\nCLSID=no-guid\n"), QByteArray("[A]\nScheme=ftp\n")}) {
        QTemporaryDir dir;
        EXPECT_THROW(TServerRegistry::Load(Write(dir, text)), EInOutError) << text.toStdString();
    }
}

} // namespace
