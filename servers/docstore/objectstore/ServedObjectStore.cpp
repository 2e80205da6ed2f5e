#include "servers/docstore/objectstore/ServedObjectStore.h"

#include "core/Errors.h"
#include "servers/appserver/DatabaseConfig.h"
#include "servers/common/RequestLog.h"
#include "servers/docstore/StorePaths.h"
#include "servers/docstore/StoreRecovery.h"
#include "servers/docstore/s3/S3Client.h"

#include <QDir>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox::objectstore {

PgSettings PgSettingsFrom(const QString &url, const QString &passwordFile)
{
    const appserver::DatabaseConfig config = appserver::DatabaseConfig::Parse(url, passwordFile);
    if (config.engine != appserver::SqlEngine::PostgreSQL)
        throw Exception(u"--db: con --s3 el índice va en PostgreSQL; escriba la dirección como "
                        u"postgresql://usuario@equipo[:puerto]/base"_s);
    PgSettings settings;
    settings.Host = config.host;
    settings.Port = config.port;
    settings.User = config.user;
    settings.Database = config.name;
    settings.Password = config.password;
    return settings;
}

ServedObjectStore::ServedObjectStore(const ObjectStoreOptions &options, const QString &dataDir,
                                     const servers::RequestLog &log)
{
    const StorePaths paths(QDir(dataDir).absolutePath());
    if (!QDir().mkpath(paths.TempDir()))
        throw EStoreError("no se pudo crear la carpeta de datos " + paths.DataDir().toStdString());
    FLockFd = LockDataDir(paths.DataDir());
    try {
        RecoverySummary left;
        RemoveTemporaryFiles(paths.TempDir(), left);
        if (left.TempFiles > 0)
            log.Info(left.Text());

        auto index = std::make_shared<PgIndex>(PgSettingsFrom(options.Db, options.DbPasswordFile));
        s3::S3Settings settings;
        settings.Endpoint = options.Endpoint;
        settings.Bucket = options.Bucket;
        s3::LoadCredentials(options.CredentialsFile, settings);
        auto objects = std::make_shared<s3::S3Client>(settings);
        objects->EnsureBucket();
        FDescription = u"archivos en el bucket %1 de %2, índice en %3, subidas en curso en %4"_s.arg(
            options.Bucket, options.Endpoint, index->Settings().Describe(), paths.TempDir());
        FStore = std::make_unique<ObjectStore>(std::move(index), std::move(objects), paths.TempDir());
        SweepAndLog(*FStore, options.SweepAfterMs, log);
        FSweeps = std::make_unique<SweepTimer>(*FStore, options.SweepAfterMs, log);
    } catch (...) {
        ::close(FLockFd);
        throw;
    }
}

ServedObjectStore::~ServedObjectStore()
{
    FSweeps.reset();
    FStore.reset();
    ::close(FLockFd);
}

QString ServedObjectStore::Describe() const
{
    return FDescription;
}

} // namespace kferrox::objectstore
