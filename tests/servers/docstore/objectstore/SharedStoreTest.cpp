// kferrox-docstore processes on one bucket and one database: what one stores the other serves,
// and the numbers of the files come from the database, so concurrent uploads to one GUID through
// two processes get CURRENT 1..N without gaps or twins. A PostgreSQL restart under a running
// store costs no more than the requests it cut, and its health check says when it cannot serve.

#include "docstore/MTOMDBStoreNativeObject.h"
#include "tests/servers/docstore/objectstore/DurableDatabase.h"
#include "tests/servers/docstore/objectstore/ObjectStoreFixture.h"
#include "tests/support/FaultProxy.h"
#include "tests/support/HaproxyFront.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace kferrox::test {
namespace {

QString ServiceUrl(quint16 port)
{
    return u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(port);
}

std::unique_ptr<T_SALIDA> SoapUpload(TMTOMDBStoreNativeObject &client, const QByteArray &bytes,
                                     const QString &guid)
{
    client.DATA()->SetEMPRESA(1);
    client.DATA()->SetTABLA(u"BI_EMPDO"_s);
    client.DATA()->SetPROGRAMA(u"FERROX"_s);
    client.DATA()->SetLLAVE(QString());
    client.DATA()->SetARCHIVO(u"scan.pdf"_s);
    client.DATA()->SetTIPO(7);
    client.DATA()->SetGUID(guid);
    return client.LoadFileOnNativeStorage(bytes);
}

QJsonArray SoapList(TMTOMDBStoreNativeObject &client, const QString &guid)
{
    client.KEY()->SetEMPRESA(1);
    client.KEY()->SetGUID(guid);
    const auto outcome = client.ViewListOfAttachments();
    return QJsonDocument::fromJson(outcome->DESCRIPCION_SALIDA().toUtf8()).array();
}

QByteArray SoapGet(TMTOMDBStoreNativeObject &client, qint64 key, qint64 current)
{
    client.INFO()->SetEMPRESA(1);
    client.INFO()->SetKEY(int(key));
    client.INFO()->SetCURRENT(int(current));
    return client.GetFileFromNativeStorage();
}

class SharedStore : public ObjectStoreFixture {};

TEST_F(SharedStore, TwoProcessesNumberConcurrentUploadsToOneGuidWithoutGapsOrTwins)
{
    QTemporaryDir dataA, dataB;
    ServerProcess a, b;
    ASSERT_TRUE(a.StartOnFreePort(u"kferrox-docstore"_s, ServerArguments(dataA.path())))
        << a.Output().toStdString();
    ASSERT_TRUE(b.StartOnFreePort(u"kferrox-docstore"_s, ServerArguments(dataB.path())))
        << b.Output().toStdString();

    const QString shared = QUuid::createUuid().toString(QUuid::WithoutBraces);
    constexpr int kThreads = 6, kEach = 8;
    std::vector<QStringList> ownGuids(kThreads);
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            TMTOMDBStoreNativeObject client;
            client.SetURL(ServiceUrl(t % 2 ? b.Port() : a.Port()));
            for (int i = 0; i < kEach; ++i) {
                if (SoapUpload(client, "file " + QByteArray::number(t) + "/" + QByteArray::number(i), shared)
                        ->CODIGO_SALIDA() != 0)
                    ++failures[size_t(t)];
                const auto own = SoapUpload(client, "own " + QByteArray::number(t * 100 + i), QString());
                if (own->CODIGO_SALIDA() != 0)
                    ++failures[size_t(t)];
                else
                    ownGuids[size_t(t)].append(own->DESCRIPCION_SALIDA());
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[size_t(t)], 0) << t;

    TMTOMDBStoreNativeObject clientA, clientB;
    clientA.SetURL(ServiceUrl(a.Port()));
    clientB.SetURL(ServiceUrl(b.Port()));
    const QJsonArray files = SoapList(clientA, shared);
    ASSERT_EQ(files.size(), kThreads * kEach);
    const qint64 sharedKey = files.first().toObject()[u"KEY"_s].toInteger();
    QSet<QByteArray> contents;
    for (int i = 0; i < files.size(); ++i) {
        const QJsonObject file = files.at(i).toObject();
        EXPECT_EQ(file[u"CURRENT"_s].toInteger(), i + 1);
        EXPECT_EQ(file[u"KEY"_s].toInteger(), sharedKey);
        contents.insert(SoapGet(clientB, sharedKey, i + 1)); // stored by either, served by B
    }
    QSet<QByteArray> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            expected.insert("file " + QByteArray::number(t) + "/" + QByteArray::number(i));
    EXPECT_EQ(contents, expected);

    // Every attachment got a KEY of its own, whichever process made it.
    QSet<qint64> keys{sharedKey};
    int attachments = 1;
    for (const QStringList &guids : ownGuids)
        for (const QString &guid : guids) {
            const QJsonArray own = SoapList(attachments % 2 ? clientA : clientB, guid);
            ASSERT_EQ(own.size(), 1) << guid.toStdString();
            EXPECT_EQ(own.first().toObject()[u"CURRENT"_s].toInteger(), 1);
            keys.insert(own.first().toObject()[u"KEY"_s].toInteger());
            ++attachments;
        }
    EXPECT_EQ(keys.size(), attachments);
    EXPECT_TRUE(Index->Pending().isEmpty());
}

TEST_F(SharedStore, AStoreWithoutWhatS3NeedsIsRefusedWithTheReason)
{
    QTemporaryDir data;
    const struct {
        const char *Name;
        QStringList Arguments;
        const char16_t *Text;
    } cases[] = {
        {"no --db",
         {u"--s3"_s, S3.Endpoint, u"--s3-bucket"_s, S3.Bucket, u"--s3-credentials"_s, CredentialsFile},
         u"--db"},
        {"no bucket",
         {u"--s3"_s, S3.Endpoint, u"--s3-credentials"_s, CredentialsFile, u"--db"_s, PgUrl},
         u"--s3-bucket"},
        {"sqlite index",
         ServerArguments(data.path()).mid(2, 6) + QStringList{u"--db"_s, data.filePath(u"x.db"_s)},
         u"postgresql://"},
        {"backup", ServerArguments(data.path()).mid(2) + QStringList{u"--backup"_s, data.filePath(u"copy"_s)},
         u"docs/operations.md"},
        {"bad duration", ServerArguments(data.path()).mid(2) + QStringList{u"--sweep-after"_s, u"soon"_s},
         u"--sweep-after"},
        {"db without s3", {u"--db"_s, PgUrl}, u"--s3"},
    };
    for (const auto &sample : cases) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(BinPath(u"kferrox-docstore"_s),
                      QStringList{u"--data"_s, data.path()} + sample.Arguments);
        ASSERT_TRUE(process.waitForFinished(30000)) << sample.Name;
        const QString output = QString::fromUtf8(process.readAll());
        EXPECT_NE(process.exitCode(), 0) << sample.Name;
        EXPECT_TRUE(output.contains(QString::fromUtf16(sample.Text)))
            << sample.Name << ": " << output.toStdString();
    }
}

TEST_F(SharedStore, TheNextUploadWorksAfterPostgreSqlRestartedUnderTheStore)
{
    PgCluster own;
    QString error;
    ASSERT_TRUE(StartWithDurableDatabase(own, u"restarted"_s, &error)) << error.toStdString();
    QTemporaryDir data;
    QStringList arguments = ServerArguments(data.path());
    arguments.last() = own.Url(u"restarted"_s);
    ServerProcess server;
    ASSERT_TRUE(server.StartOnFreePort(u"kferrox-docstore"_s, arguments)) << server.Output().toStdString();
    TMTOMDBStoreNativeObject client;
    client.SetURL(ServiceUrl(server.Port()));
    const auto before = SoapUpload(client, "before", QString());
    ASSERT_EQ(before->CODIGO_SALIDA(), 0) << before->DESCRIPCION_SALIDA().toStdString();

    ASSERT_TRUE(own.RestartImmediately(&error)) << error.toStdString();
    const auto after = SoapUpload(client, "after", before->DESCRIPCION_SALIDA());
    EXPECT_EQ(after->CODIGO_SALIDA(), 0) << after->DESCRIPCION_SALIDA().toStdString();
    const QJsonArray files = SoapList(client, before->DESCRIPCION_SALIDA());
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(SoapGet(client, files.at(1).toObject()[u"KEY"_s].toInteger(), 2), QByteArray("after"));
    server.Stop();
}

// The check a load balancer makes (IsServiceOnline, anything but 0 takes the store out) follows
// what the store depends on: its database stopped, then its gateway gone, each named; back to 0
// once PostgreSQL is back. HAProxy takes the store out meanwhile and puts it back.
TEST_F(SharedStore, TheHealthCheckAnswersFiveWhileTheDatabaseOrTheGatewayIsDown)
{
    PgCluster own;
    QString error;
    ASSERT_TRUE(StartWithDurableDatabase(own, u"health"_s, &error)) << error.toStdString();
    FaultProxy gateway(QUrl(S3.Endpoint).port());
    ASSERT_TRUE(gateway.Start());
    QTemporaryDir data;
    QStringList arguments = ServerArguments(data.path());
    arguments[arguments.indexOf(u"--s3"_s) + 1] = u"http://127.0.0.1:%1"_s.arg(gateway.Port());
    arguments.last() = own.Url(u"health"_s);
    ServerProcess server;
    ASSERT_TRUE(server.StartOnFreePort(u"kferrox-docstore"_s, arguments)) << server.Output().toStdString();
    TMTOMDBStoreNativeObject client;
    client.SetURL(ServiceUrl(server.Port()));
    // The verdict is at most a second old: wait for it to change.
    const auto awaitCode = [&](int code) {
        std::unique_ptr<T_SALIDA> outcome = client.IsServiceOnline();
        for (QDeadlineTimer deadline(20000); outcome->CODIGO_SALIDA() != code && !deadline.hasExpired();) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            outcome = client.IsServiceOnline();
        }
        return outcome;
    };
    const auto online = awaitCode(0);
    EXPECT_EQ(online->CODIGO_SALIDA(), 0);
    EXPECT_EQ(online->DESCRIPCION_SALIDA(), u"Servicio de documentos disponible"_s);
    // HAProxy, where installed, with its check of the store as the cluster runs it.
    std::optional<HaproxyFront> front;
    if (HaproxyFront::Available()) {
        front.emplace(HaproxyFront::Kind::DocumentStore, QList<quint16>{server.Port()});
        ASSERT_TRUE(front->Start(&error)) << error.toStdString();
        EXPECT_TRUE(front->WaitForBackendsUp(1, 20000));
    }

    ASSERT_TRUE(own.StopImmediately(&error)) << error.toStdString();
    const auto noDatabase = awaitCode(5);
    const std::string noDatabaseText = noDatabase->DESCRIPCION_SALIDA().toStdString();
    EXPECT_EQ(noDatabase->CODIGO_SALIDA(), 5) << noDatabaseText;
    for (const char *words : {"PostgreSQL", "/health", "revise que PostgreSQL esté en marcha"})
        EXPECT_NE(noDatabaseText.find(words), std::string::npos) << words << " in " << noDatabaseText;
    if (front)
        EXPECT_TRUE(front->WaitForBackendsUp(0, 20000)) << "HAProxy kept the store without its database";

    ASSERT_TRUE(own.StartAgain(&error)) << error.toStdString();
    const auto back = awaitCode(0);
    EXPECT_EQ(back->CODIGO_SALIDA(), 0) << back->DESCRIPCION_SALIDA().toStdString();
    if (front) {
        EXPECT_TRUE(front->WaitForBackendsUp(1, 20000));
        front->Stop();
    }

    gateway.Stop();
    const auto noGateway = awaitCode(5);
    const std::string noGatewayText = noGateway->DESCRIPCION_SALIDA().toStdString();
    EXPECT_EQ(noGateway->CODIGO_SALIDA(), 5) << noGatewayText;
    for (const QString &words : {u"almacén de objetos"_s, S3.Bucket, u"gateway S3"_s})
        EXPECT_NE(noGatewayText.find(words.toStdString()), std::string::npos) << noGatewayText;
    for (const std::string &text : {noDatabaseText, noGatewayText})
        EXPECT_EQ(text.find(S3.SecretKey.toStdString()), std::string::npos) << text;
    server.Stop();
}

} // namespace
} // namespace kferrox::test
