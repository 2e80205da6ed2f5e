#include "tests/servers/docstore/StoreBackends.h"

#include "servers/docstore/objectstore/PgIndex.h"
#include "servers/docstore/objectstore/ServedObjectStore.h"
#include "servers/docstore/s3/S3Client.h"
#include "tests/support/CephGateway.h"
#include "tests/support/PgCluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <atomic>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox::test {

namespace {

class LocalBackend final : public StoreBackend {
public:
    explicit LocalBackend(QString dataDir) : FDataDir(std::move(dataDir)) {}
    QStringList Arguments() const override { return {u"--data"_s, FDataDir}; }
    QString Locate(const QString &guid, qint64 current) override
    {
        const QString path = u"%1/files/%2/%3"_s.arg(FDataDir, guid).arg(current);
        return QFile::exists(path) ? path : QString();
    }
    std::optional<QByteArray> BytesAt(const QString &where) override
    {
        QFile file(where);
        if (where.isEmpty() || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    int StoredCount() override
    {
        int count = 0;
        QDirIterator files(FDataDir + u"/files"_s, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            ++count;
        }
        return count;
    }

private:
    const QString FDataDir;
};

class S3Backend final : public StoreBackend {
public:
    bool Start(const QString &dataDir, QString *skip, QString *error)
    {
        FDataDir = dataDir;
        if (!CephGateway::Available(skip) || !PgCluster::ServerAvailable(skip))
            return false;
        skip->clear();
        CephGateway *gateway = CephGateway::Shared(error);
        PgCluster *pg = gateway ? PgCluster::Shared(error) : nullptr;
        if (!pg)
            return false;
        static std::atomic<int> databases{0};
        FDatabase = u"docstore_%1_%2"_s.arg(::getpid()).arg(++databases);
        if (!pg->CreateDatabase(FDatabase, error))
            return false;
        FArguments = QStringList{u"--data"_s,
                                 dataDir,
                                 u"--s3"_s,
                                 gateway->Endpoint(),
                                 u"--s3-bucket"_s,
                                 gateway->NewBucketName(u"docstore"_s),
                                 u"--s3-credentials"_s,
                                 gateway->CredentialsFile(),
                                 u"--db"_s,
                                 pg->Url(FDatabase)};
        s3::S3Settings settings;
        settings.Endpoint = gateway->Endpoint();
        settings.Bucket = FArguments.at(5);
        s3::LoadCredentials(gateway->CredentialsFile(), settings);
        FObjects = std::make_unique<s3::S3Client>(settings);
        FPgUrl = pg->Url(FDatabase);
        return true;
    }
    QStringList Arguments() const override { return FArguments; }
    QString Locate(const QString &guid, qint64 current) override
    {
        for (const StoredFile &file : Index().FilesOf(1, guid))
            if (file.Current == current) {
                FRows[file.Path] = file;
                return file.Path;
            }
        return {};
    }
    std::optional<QByteArray> BytesAt(const QString &where) override
    {
        if (where.isEmpty() || !FObjects->Head(where))
            return std::nullopt;
        const StoredFile row = FRows.value(where);
        QFile file(FDataDir + u"/read-back"_s);
        if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
            return std::nullopt;
        FObjects->GetToFile(where, file.handle(), row.Size, row.Sha256);
        file.seek(0);
        const QByteArray bytes = file.readAll();
        file.remove();
        return bytes;
    }
    int StoredCount() override
    {
        int count = 0;
        FObjects->List(QString(), [&](const s3::S3Object &) { ++count; });
        return count;
    }

private:
    // Opened once the store made its tables.
    objectstore::PgIndex &Index()
    {
        if (!FIndex)
            FIndex = std::make_unique<objectstore::PgIndex>(objectstore::PgSettingsFrom(FPgUrl, QString()));
        return *FIndex;
    }

    QString FDataDir, FDatabase, FPgUrl;
    QStringList FArguments;
    std::unique_ptr<s3::S3Client> FObjects;
    std::unique_ptr<objectstore::PgIndex> FIndex;
    QHash<QString, StoredFile> FRows;
};

} // namespace

std::unique_ptr<StoreBackend> StoreBackend::Make(StoreKind kind, const QString &dataDir, QString *skip,
                                                 QString *error)
{
    if (kind == StoreKind::Local)
        return std::make_unique<LocalBackend>(dataDir);
    auto backend = std::make_unique<S3Backend>();
    try {
        if (!backend->Start(dataDir, skip, error))
            return nullptr;
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
        return nullptr;
    }
    return backend;
}

std::string StoreKindName(const ::testing::TestParamInfo<StoreKind> &info)
{
    return info.param == StoreKind::Local ? "Local" : "S3";
}

void PrintTo(StoreKind kind, std::ostream *out)
{
    *out << (kind == StoreKind::Local ? "local folder and SQLite" : "S3 and PostgreSQL");
}

} // namespace kferrox::test
