#include "tests/servers/docstore/objectstore/ObjectStoreFixture.h"

#include "servers/docstore/objectstore/ServedObjectStore.h"
#include "tests/support/CephGateway.h"
#include "tests/support/PgCluster.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

#include <atomic>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox::test {

QString Sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void ObjectStoreFixture::SetUp()
{
    QString why;
    if (!CephGateway::Available(&why) || !PgCluster::ServerAvailable(&why))
        GTEST_SKIP() << "Ceph or PostgreSQL are not installed: " << why.toStdString();
    QString error;
    CephGateway *gateway = CephGateway::Shared(&error);
    ASSERT_TRUE(gateway) << error.toStdString();
    PgCluster *cluster = PgCluster::Shared(&error);
    ASSERT_TRUE(cluster) << error.toStdString();
    static std::atomic<int> databases{0};
    const QString database = u"objectstore_%1_%2"_s.arg(::getpid()).arg(++databases);
    ASSERT_TRUE(cluster->CreateDatabase(database, &error)) << error.toStdString();
    PgUrl = cluster->Url(database);
    Pg = objectstore::PgSettingsFrom(PgUrl, QString());
    S3.Endpoint = gateway->Endpoint();
    S3.Bucket = gateway->NewBucketName(u"objects"_s);
    CredentialsFile = gateway->CredentialsFile();
    s3::LoadCredentials(CredentialsFile, S3);
    Index = std::make_shared<objectstore::PgIndex>(Pg);
    Objects = std::make_shared<s3::S3Client>(S3);
    Objects->EnsureBucket();
    Store = std::make_unique<objectstore::ObjectStore>(Index, Objects, Temp.path());
}

std::unique_ptr<objectstore::ObjectStore>
ObjectStoreFixture::NewStore(objectstore::ObjectStore::AfterObjectWritten hook)
{
    return std::make_unique<objectstore::ObjectStore>(std::make_shared<objectstore::PgIndex>(Pg),
                                                      std::make_shared<s3::S3Client>(S3), Temp.path(),
                                                      std::move(hook));
}

StoredFile ObjectStoreFixture::Upload(objectstore::ObjectStore &store, const QByteArray &bytes,
                                      const QString &guid)
{
    const QString path = Temp.filePath(u"upload-"_s + QUuid::createUuid().toString(QUuid::Id128));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw EStoreError("the test could not write " + path.toStdString());
    file.close();
    StoredFile stored;
    stored.Guid = guid;
    stored.Empresa = 1;
    stored.Tabla = u"BI_EMPDO"_s;
    stored.Programa = u"FERROX"_s;
    stored.Archivo = u"scan.pdf"_s;
    stored.Tipo = 7;
    stored.Size = bytes.size();
    stored.Sha256 = Sha256Hex(bytes);
    return store.Store(stored, path, GuidOrigin::Given);
}

QByteArray ObjectStoreFixture::ReadBack(const StoredFile &file)
{
    const StoredBytes bytes = Store->Read(file);
    return QByteArray(bytes.Data.constData(), bytes.Data.size());
}

QStringList ObjectStoreFixture::ServerArguments(const QString &dataDir) const
{
    return {u"--data"_s,           dataDir,         u"--s3"_s, S3.Endpoint, u"--s3-bucket"_s, S3.Bucket,
            u"--s3-credentials"_s, CredentialsFile, u"--db"_s, PgUrl};
}

} // namespace kferrox::test
