// The S3 client against a real Ceph gateway (radosgw on loopback): bytes go up and come back
// unchanged, the gateway refuses bytes that do not match their signed SHA-256, and failures
// carry S3's error code, the status and readable words without the secret.

#include "servers/docstore/s3/S3Client.h"
#include "tests/support/CephGateway.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kferrox;
using namespace kferrox::s3;
using kferrox::test::CephGateway;

namespace {

QByteArray RandomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->generate() & 0xff);
    return bytes;
}

QString Sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The gateway refuses parts under 5 MiB but the last.
constexpr qint64 kPartSize = 5ll << 20;

class S3ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        if (!CephGateway::Available(&why))
            GTEST_SKIP() << "Ceph no está instalado (" << why.toStdString()
                         << "): scripts/install-deps.sh instala ceph-mon, ceph-osd, radosgw y ceph-common";
        QString error;
        FGateway = CephGateway::Shared(&error);
        ASSERT_NE(FGateway, nullptr) << error.toStdString();
        FClient = std::make_unique<S3Client>(Settings());
        FClient->EnsureBucket();
    }

    S3Settings Settings()
    {
        S3Settings settings;
        settings.Endpoint = FGateway->Endpoint();
        if (FBucket.isEmpty())
            FBucket = FGateway->NewBucketName(QStringLiteral("s3client"));
        settings.Bucket = FBucket;
        settings.AccessKey = FGateway->AccessKey();
        settings.SecretKey = FGateway->SecretKey().toUtf8();
        settings.PartSize = kPartSize;
        settings.StallTimeoutMs = 20000;
        return settings;
    }

    QString WriteFile(const QByteArray &bytes)
    {
        const QString path = FDir.filePath(QStringLiteral("subida-%1").arg(++FFiles));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    void Put(const QString &key, const QByteArray &bytes)
    {
        FClient->PutFile(key, WriteFile(bytes), bytes.size(), Sha256Of(bytes));
    }

    // The object's bytes as GetToFile writes them.
    QByteArray Get(const QString &key, qint64 size, const QString &sha)
    {
        const QString path = FDir.filePath(QStringLiteral("bajada-%1").arg(++FFiles));
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        try {
            FClient->GetToFile(key, fd, size, sha);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    CephGateway *FGateway = nullptr;
    QString FBucket;
    std::unique_ptr<S3Client> FClient;
    QTemporaryDir FDir;
    int FFiles = 0;
};

TEST_F(S3ClientTest, BytesComeBackAsTheyWentUpWhateverTheirSize)
{
    struct Case {
        const char *Name;
        QString Key;
        qint64 Size;
    };
    const Case cases[] = {
        {"empty", QStringLiteral("vacio"), 0},
        {"small, a key to encode", QStringLiteral("empresa 1/ñandú #1+copia%.pdf"), 4000},
        {"just above the part size: two parts", QStringLiteral("grande/dos-partes"), kPartSize + 1},
        {"three parts", QStringLiteral("grande/tres-partes"), 2 * kPartSize + 777},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray bytes = RandomBytes(c.Size);
        Put(c.Key, bytes);
        const std::optional<S3Object> head = FClient->Head(c.Key);
        ASSERT_TRUE(head.has_value());
        EXPECT_EQ(head->Size, c.Size);
        EXPECT_TRUE(head->LastModified.isValid());
        EXPECT_EQ(Get(c.Key, c.Size, Sha256Of(bytes)), bytes);
    }
    FClient->EnsureBucket(); // a bucket the user already owns is there
}

TEST_F(S3ClientTest, TheGatewayRefusesBytesThatDoNotMatchTheirSha256)
{
    for (const qint64 size : {qint64(3000), kPartSize + 10}) {
        SCOPED_TRACE(size);
        const QString key = QStringLiteral("mal/%1").arg(size);
        const QByteArray bytes = RandomBytes(size);
        try {
            FClient->PutFile(key, WriteFile(bytes), size, Sha256Of(bytes + "x"));
            ADD_FAILURE() << "the upload was accepted";
        } catch (const ES3Error &error) {
            EXPECT_EQ(error.Code, QStringLiteral("XAmzContentSHA256Mismatch")) << error.what();
            EXPECT_NE(std::string(error.what()).find(key.toStdString()), std::string::npos) << error.what();
        }
        EXPECT_FALSE(FClient->Head(key).has_value());
    }
}

TEST_F(S3ClientTest, AMissingKeyIsNoSuchKeyAndDeletingItIsFine)
{
    const QString key = QStringLiteral("no/existe.pdf");
    try {
        Get(key, 10, Sha256Of("0123456789"));
        ADD_FAILURE() << "a missing object was read";
    } catch (const ES3Error &error) {
        EXPECT_EQ(error.Code, QStringLiteral("NoSuchKey"));
        EXPECT_EQ(error.HttpStatus, 404);
        const std::string text = error.what();
        EXPECT_NE(text.find("leer el objeto \"no/existe.pdf\""), std::string::npos) << text;
        EXPECT_NE(text.find("404"), std::string::npos) << text;
    }
    EXPECT_FALSE(FClient->Head(key).has_value());
    EXPECT_NO_THROW(FClient->Delete(key));

    Put(key, "ahora sí");
    ASSERT_TRUE(FClient->Head(key).has_value());
    FClient->Delete(key);
    EXPECT_FALSE(FClient->Head(key).has_value());
}

TEST_F(S3ClientTest, AReadWhoseBytesAreNotTheRecordedOnesFails)
{
    const QByteArray bytes = RandomBytes(20000);
    Put(QStringLiteral("leido"), bytes);
    struct Case {
        const char *Name;
        qint64 Size;
        QString Sha;
    };
    const Case cases[] = {
        {"another SHA-256", bytes.size(), Sha256Of(bytes + "!")},
        {"a shorter size", bytes.size() - 1, Sha256Of(bytes)},
        {"a longer size", bytes.size() + 1, Sha256Of(bytes)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            Get(QStringLiteral("leido"), c.Size, c.Sha);
            ADD_FAILURE() << "the read was accepted";
        } catch (const ES3Error &error) {
            ADD_FAILURE() << "not the gateway's failure: " << error.what();
        } catch (const EStoreError &error) {
            EXPECT_NE(std::string(error.what()).find("leido"), std::string::npos) << error.what();
        }
    }
}

TEST_F(S3ClientTest, AListingGoesOnPageByPageInKeyOrder)
{
    S3Settings settings = Settings();
    settings.ListPageSize = 7;
    S3Client client(settings);
    QStringList expected;
    for (int i = 0; i < 23; ++i) {
        const QString key = QStringLiteral("lista/%1.pdf").arg(i, 3, 10, QLatin1Char('0'));
        Put(key, QByteArray::number(i));
        expected.append(key);
    }
    Put(QStringLiteral("listb/fuera.pdf"), "fuera");
    QStringList seen;
    client.List(QStringLiteral("lista/"), [&](const S3Object &object) {
        seen.append(object.Key);
        EXPECT_EQ(object.Size, QByteArray::number(seen.size() - 1).size());
        EXPECT_TRUE(object.LastModified.isValid());
    });
    EXPECT_EQ(seen, expected);
    client.List(QStringLiteral("nada/"),
                [&](const S3Object &object) { ADD_FAILURE() << object.Key.toStdString(); });
}

TEST_F(S3ClientTest, BadCredentialsGiveA403WithoutTheSecret)
{
    struct Case {
        const char *Name;
        QString Access;
        QByteArray Secret;
        const char *Code;
    };
    const Case cases[] = {
        {"wrong secret", FGateway->AccessKey(), "secreto-equivocado-9Xq", "SignatureDoesNotMatch"},
        {"unknown access key", QStringLiteral("NOEXISTE0000"), "secreto-equivocado-9Xq",
         "InvalidAccessKeyId"},
    };
    const QByteArray bytes = "documento";
    const QString path = WriteFile(bytes);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        S3Settings settings = Settings();
        settings.AccessKey = c.Access;
        settings.SecretKey = c.Secret;
        S3Client client(settings);
        try {
            client.PutFile(QStringLiteral("prohibido"), path, bytes.size(), Sha256Of(bytes));
            ADD_FAILURE() << "the upload was accepted";
        } catch (const ES3Error &error) {
            EXPECT_EQ(error.HttpStatus, 403);
            EXPECT_EQ(error.Code, QString::fromLatin1(c.Code));
            const std::string text = error.what();
            EXPECT_NE(text.find("credenciales"), std::string::npos) << text;
            EXPECT_NE(text.find("403"), std::string::npos) << text;
            EXPECT_EQ(text.find(c.Secret.toStdString()), std::string::npos) << text;
            EXPECT_EQ(text.find(FGateway->SecretKey().toStdString()), std::string::npos) << text;
        }
        EXPECT_THROW(client.Head(QStringLiteral("prohibido")), ES3Error);
    }
    EXPECT_FALSE(FClient->Head(QStringLiteral("prohibido")).has_value());
}

TEST_F(S3ClientTest, KeptAliveConnectionsServeManyRequests)
{
    Put(QStringLiteral("visto"), "bytes");
    {
        S3Client client(Settings());
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(client.Head(QStringLiteral("visto")).has_value());
        EXPECT_EQ(client.ConnectionsOpened(), 1);
    }
    S3Client client(Settings());
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                found += client.Head(QStringLiteral("visto")).has_value() ? 1 : 0;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(found.load(), 100);
    EXPECT_LE(client.ConnectionsOpened(), 4);
}

// A socket that listens and never answers: the kernel takes the connection, nobody reads it.
class SilentListener {
public:
    SilentListener()
    {
        FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(FFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(FFd, 8), 0);
        EXPECT_EQ(::getsockname(FFd, reinterpret_cast<sockaddr *>(&address), &length), 0);
        FPort = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(FFd); }
    quint16 Port() const { return FPort; }

private:
    int FFd = -1;
    quint16 FPort = 0;
};

TEST(S3ClientNoGateway, NoAnswerIsStatusZeroWithLibcurlsWordsAndNoSecret)
{
    SilentListener silent;
    struct Case {
        const char *Name;
        quint16 Port;
        const char *Words; // part of libcurl's words or ours
        const char *Says;  // how our sentence names the gateway
    };
    const Case cases[] = {
        {"nobody listens", test::FreeLoopbackPort(), "onnect",
         "No hubo respuesta del almacén de objetos en http"},
        {"nobody answers", silent.Port(), "dejó de responder", ": el almacén de objetos en http"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        S3Settings settings;
        settings.Endpoint = QStringLiteral("http://127.0.0.1:%1").arg(c.Port);
        settings.Bucket = QStringLiteral("ninguno");
        settings.AccessKey = QStringLiteral("AK");
        settings.SecretKey = "secreto-que-no-se-muestra";
        settings.ConnectTimeoutMs = 2000;
        settings.StallTimeoutMs = 1000;
        S3Client client(settings);
        QElapsedTimer timer;
        timer.start();
        try {
            client.Head(QStringLiteral("k"));
            ADD_FAILURE() << "an answer came";
        } catch (const ES3Error &error) {
            EXPECT_EQ(error.HttpStatus, 0);
            EXPECT_TRUE(error.Code.isEmpty());
            const std::string text = error.what();
            EXPECT_NE(text.find(settings.Endpoint.toStdString()), std::string::npos) << text;
            EXPECT_NE(text.find("consultar el objeto \"k\""), std::string::npos) << text;
            EXPECT_NE(text.find(c.Words), std::string::npos) << text;
            EXPECT_NE(text.find(c.Says), std::string::npos) << text;
            EXPECT_EQ(text.find("secreto"), std::string::npos) << text;
        }
        // Generous: the time-outs of the settings, not libcurl's own minutes.
        EXPECT_LT(timer.elapsed(), 15000);
    }
}

} // namespace
