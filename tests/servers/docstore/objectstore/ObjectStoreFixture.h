#pragma once
// An object store of the test's own: a bucket on the shared Ceph gateway and a database on the
// shared PostgreSQL cluster, both new for each test; skipped when Ceph or PostgreSQL are not
// installed.

#include "servers/docstore/objectstore/ObjectStore.h"
#include "servers/docstore/s3/S3Client.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kferrox::test {

class ObjectStoreFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Its own connections to the same bucket and database, as another store process has.
    std::unique_ptr<objectstore::ObjectStore>
    NewStore(objectstore::ObjectStore::AfterObjectWritten hook = {});
    // Stores `bytes` under `guid` for company 1 through `store`, as the service does.
    StoredFile Upload(objectstore::ObjectStore &store, const QByteArray &bytes, const QString &guid);
    // The bytes Read gives, copied.
    QByteArray ReadBack(const StoredFile &file);
    bool ObjectExists(const QString &key) { return Objects->Head(key).has_value(); }
    // kferrox-docstore's arguments for this bucket and database.
    QStringList ServerArguments(const QString &dataDir) const;

    QTemporaryDir Temp;
    objectstore::PgSettings Pg;
    QString PgUrl;
    s3::S3Settings S3;
    QString CredentialsFile;
    std::shared_ptr<objectstore::PgIndex> Index;
    std::shared_ptr<s3::S3Client> Objects;
    std::unique_ptr<objectstore::ObjectStore> Store;
};

QString Sha256Hex(const QByteArray &bytes);

} // namespace kferrox::test
