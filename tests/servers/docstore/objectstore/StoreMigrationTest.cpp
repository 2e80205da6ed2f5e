// kferrox-docstore --migrate-to-s3 against the real engines: a local store made through the
// service is copied into a bucket and a PostgreSQL index, a store on them answers the same
// lists and bytes, a run cut by a fault is finished by the next one with each file once, and
// the local store is left byte for byte as it was.

#include "servers/docstore/objectstore/StoreMigration.h"
#include "docstore/MTOMDBStoreNativeObject.h"
#include "tests/servers/docstore/objectstore/ObjectStoreFixture.h"
#include "tests/support/FaultProxy.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox::test {
namespace {

struct Migrated {
    int ExitCode = -1;
    QString Output;
};

class StoreMigrationTest : public ObjectStoreFixture {
protected:
    void SetUp() override
    {
        ObjectStoreFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Local.isValid() && S3Data.isValid());
    }

    // A store serving `dataDir`, with `extra` arguments (the S3 back end's).
    void Serve(ServerProcess &server, TMTOMDBStoreNativeObject &client, const QStringList &arguments)
    {
        ASSERT_TRUE(server.StartOnFreePort(u"kferrox-docstore"_s, arguments))
            << server.Output().toStdString();
        client.SetURL(u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(server.Port()));
    }

    static QString UploadTo(TMTOMDBStoreNativeObject &client, const QByteArray &bytes, int empresa,
                            const QString &guid, const QString &archivo)
    {
        client.DATA()->SetEMPRESA(empresa);
        client.DATA()->SetTABLA(u"BI_EMPDO"_s);
        client.DATA()->SetPROGRAMA(u"FERROX"_s);
        client.DATA()->SetLLAVE(u"emp-%1"_s.arg(empresa));
        client.DATA()->SetARCHIVO(archivo);
        client.DATA()->SetTIPO(7);
        client.DATA()->SetGUID(guid);
        const auto outcome = client.LoadFileOnNativeStorage(bytes);
        EXPECT_EQ(outcome->CODIGO_SALIDA(), 0) << outcome->DESCRIPCION_SALIDA().toStdString();
        return outcome->DESCRIPCION_SALIDA();
    }
    static QString ListOf(TMTOMDBStoreNativeObject &client, int empresa, const QString &guid)
    {
        client.KEY()->SetEMPRESA(empresa);
        client.KEY()->SetGUID(guid);
        const auto outcome = client.ViewListOfAttachments();
        EXPECT_EQ(outcome->CODIGO_SALIDA(), 0) << outcome->DESCRIPCION_SALIDA().toStdString();
        return outcome->DESCRIPCION_SALIDA();
    }
    static QByteArray GetFrom(TMTOMDBStoreNativeObject &client, int empresa, qint64 key, qint64 current)
    {
        client.INFO()->SetEMPRESA(empresa);
        client.INFO()->SetKEY(int(key));
        client.INFO()->SetCURRENT(int(current));
        const QByteArray bytes = client.GetFileFromNativeStorage();
        EXPECT_TRUE(client.ErrorGetFile().isEmpty()) << client.ErrorGetFile().toStdString();
        return bytes;
    }

    // Attachments of two companies with several files each, one of them empty; an attachment
    // removed, so the local store gave a KEY no attachment keeps.
    void MakeLocalStore()
    {
        ServerProcess server;
        TMTOMDBStoreNativeObject client;
        Serve(server, client, {u"--data"_s, Local.path()});
        const QList<QList<qsizetype>> sizes = {
            {0, 1000, 200 * 1024}, {3, 6 * 1024 * 1024}, {17}, {40 * 1024, 1}};
        for (qsizetype a = 0; a < sizes.size(); ++a) {
            const int empresa = a % 2 ? 2 : 1;
            QString guid;
            for (qsizetype f = 0; f < sizes[a].size(); ++f) {
                QByteArray bytes(sizes[a][f], Qt::Uninitialized);
                for (char &c : bytes)
                    c = char(QRandomGenerator::global()->bounded(256));
                guid = UploadTo(client, bytes, empresa, guid, u"hoja %1-%2.pdf"_s.arg(a).arg(f));
                Files.append({empresa, guid, bytes});
            }
            Lists.insert(guid, {empresa, ListOf(client, empresa, guid)});
        }
        const QString gone = UploadTo(client, "se va", 1, {}, u"borrado.pdf"_s);
        const QJsonArray goneList = QJsonDocument::fromJson(ListOf(client, 1, gone).toUtf8()).array();
        client.INFO()->SetEMPRESA(1);
        client.INFO()->SetKEY(goneList.first().toObject()[u"KEY"_s].toInt());
        ASSERT_EQ(client.DropAllFilesOnNativeStorage()->CODIGO_SALIDA(), 0);
        HighestLocalKey = goneList.first().toObject()[u"KEY"_s].toInt();
        server.Stop();
    }

    // The SHA-256 of every file of the local folder but its lock, by path.
    QMap<QString, QString> LocalHashes() const
    {
        QMap<QString, QString> hashes;
        QDirIterator it(Local.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(u"docstore.lock"_s))
                continue;
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            hashes.insert(path.mid(Local.path().size()),
                          QString::fromLatin1(
                              QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
        }
        return hashes;
    }

    Migrated Migrate(const QString &endpoint)
    {
        QStringList arguments = ServerArguments(Local.path());
        arguments[arguments.indexOf(u"--s3"_s) + 1] = endpoint;
        arguments.append(u"--migrate-to-s3"_s);
        QProcess process;
        StopWithTest(process);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(BinPath(u"kferrox-docstore"_s), arguments);
        EXPECT_TRUE(process.waitForFinished(120000));
        return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
    }

    struct LocalFileBytes {
        int Empresa;
        QString Guid;
        QByteArray Bytes;
    };
    QTemporaryDir Local;
    QTemporaryDir S3Data;
    QList<LocalFileBytes> Files;
    QMap<QString, QPair<int, QString>> Lists; // GUID: company, its list as the local store gave it
    int HighestLocalKey = 0;
};

TEST_F(StoreMigrationTest, ACutRunIsFinishedByTheNextAndTheS3StoreAnswersAsTheLocalOneDid)
{
    MakeLocalStore();
    ASSERT_FALSE(HasFatalFailure());
    const QMap<QString, QString> before = LocalHashes();

    // From the third upload on the gateway's answers are lost (libcurl's retry's too): the run stops.
    FaultProxy proxy(QUrl(S3.Endpoint).port());
    ASSERT_TRUE(proxy.Start());
    proxy.AddRule({"PUT /" + S3.Bucket.toUtf8() + "/files/", FaultProxy::Fault::DropAnswer, 3, 1000});
    const Migrated cut = Migrate(u"http://127.0.0.1:%1"_s.arg(proxy.Port()));
    EXPECT_NE(cut.ExitCode, 0) << cut.Output.toStdString();
    EXPECT_GE(proxy.Faults(), 1);
    proxy.Stop();

    const Migrated done = Migrate(S3.Endpoint);
    ASSERT_EQ(done.ExitCode, 0) << done.Output.toStdString();
    EXPECT_TRUE(done.Output.contains(u"%1 archivos"_s.arg(Files.size()))) << done.Output.toStdString();
    // The uploads answered before the fault were recorded and are not copied again.
    EXPECT_FALSE(done.Output.contains(u"bytes), 0 ya estaban"_s)) << done.Output.toStdString();
    const Migrated again = Migrate(S3.Endpoint);
    ASSERT_EQ(again.ExitCode, 0) << again.Output.toStdString();
    EXPECT_TRUE(again.Output.contains(u"0 copiados ahora"_s)) << again.Output.toStdString();

    // Each file once in the bucket, nothing else there, and no intent left for the sweep.
    QStringList objects;
    Objects->List(QString(), [&](const s3::S3Object &object) { objects.append(object.Key); });
    EXPECT_EQ(objects.size(), Files.size()) << objects.join(u' ').toStdString();
    EXPECT_EQ(QSet<QString>(objects.begin(), objects.end()).size(), Files.size());
    EXPECT_TRUE(Index->Pending().isEmpty());

    // A store on the bucket and the index lists and reads as the local one did.
    ServerProcess server;
    TMTOMDBStoreNativeObject client;
    Serve(server, client, ServerArguments(S3Data.path()));
    for (auto it = Lists.cbegin(); it != Lists.cend(); ++it)
        EXPECT_EQ(ListOf(client, it->first, it.key()), it->second) << it.key().toStdString();
    QMap<QString, int> currents;
    for (const LocalFileBytes &file : std::as_const(Files)) {
        const QJsonArray list = QJsonDocument::fromJson(Lists[file.Guid].second.toUtf8()).array();
        const int current = ++currents[file.Guid];
        const QByteArray read =
            GetFrom(client, file.Empresa, list.first().toObject()[u"KEY"_s].toInt(), current);
        EXPECT_TRUE(read == file.Bytes) << file.Guid.toStdString() << "/" << current;
    }
    // New attachments take KEYs the local store never gave.
    const QString fresh = UploadTo(client, "nuevo", 1, {}, u"nuevo.pdf"_s);
    const QJsonArray freshList = QJsonDocument::fromJson(ListOf(client, 1, fresh).toUtf8()).array();
    EXPECT_GT(freshList.first().toObject()[u"KEY"_s].toInt(), HighestLocalKey);

    const QMap<QString, QString> after = LocalHashes();
    EXPECT_EQ(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
}

TEST_F(StoreMigrationTest, ARunningLocalStoreIsNotMigrated)
{
    ServerProcess server;
    TMTOMDBStoreNativeObject client;
    Serve(server, client, {u"--data"_s, Local.path()});
    UploadTo(client, "en marcha", 1, {}, u"a.pdf"_s);
    const Migrated refused = Migrate(S3.Endpoint);
    EXPECT_NE(refused.ExitCode, 0);
    EXPECT_TRUE(refused.Output.contains(u"detenga el almacén local"_s)) << refused.Output.toStdString();
    QStringList objects;
    Objects->List(QString(), [&](const s3::S3Object &object) { objects.append(object.Key); });
    EXPECT_TRUE(objects.isEmpty());
}

TEST_F(StoreMigrationTest, WithoutWhereToCopyItIsRefusedBeforeAnythingIsRead)
{
    QProcess process;
    StopWithTest(process);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(BinPath(u"kferrox-docstore"_s), {u"--data"_s, Local.path(), u"--migrate-to-s3"_s});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(QString::fromLocal8Bit(process.readAll()).contains(u"--migrate-to-s3 necesita --s3"_s));
    EXPECT_TRUE(QDir(Local.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(StoreMigrationTest, AFileWhoseBytesChangedIsNamedAndTheOthersAreCopied)
{
    MakeLocalStore();
    ASSERT_FALSE(HasFatalFailure());
    // Another file's bytes of the same size: only the signed SHA-256 can tell.
    const LocalFileBytes &victim = Files.at(1);
    const QString path = Local.filePath(u"files/%1/2"_s.arg(victim.Guid));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), victim.Bytes.size());
    bytes[0] = char(bytes[0] ^ 0x5a);
    file.seek(0);
    file.write(bytes);
    file.close();

    const Migrated run = Migrate(S3.Endpoint);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_TRUE(run.Output.contains(victim.Guid + u"/2: "_s)) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(u"SHA-256"_s)) << run.Output.toStdString();
    QStringList objects;
    Objects->List(QString(), [&](const s3::S3Object &object) { objects.append(object.Key); });
    EXPECT_EQ(objects.size(), Files.size() - 1);
    EXPECT_FALSE(objects.contains(objectstore::MigratedObjectKey(victim.Guid, 2)));
}

} // namespace
} // namespace kferrox::test
