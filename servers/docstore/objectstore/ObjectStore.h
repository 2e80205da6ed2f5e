#pragma once
// The document store's bytes as objects in an S3 bucket and their index in PostgreSQL
// (PgIndex), so that any number of store processes serve one store. An upload's intent is
// committed before its object is written, and its row (which names the object) commits in the
// same transaction that deletes the intent, after the gateway confirmed the object's SHA-256: a
// row never names a missing object, and a crash leaves at most an object with its intent, which
// Sweep removes once the grace period is over. Removals delete the rows first and record the
// objects as pending removal in the same transaction. Reads stream the object into an unlinked
// temporary file and answer from a mapping of it. Safe from several threads.

#include "servers/docstore/DocumentStore.h"
#include "servers/docstore/objectstore/PgIndex.h"
#include "servers/docstore/objectstore/StoreHealth.h"

#include <QString>

#include <functional>
#include <memory>

namespace kferrox::s3 {
class S3Client;
}

namespace kferrox::objectstore {

class ObjectStore final : public DocumentStore {
public:
    // Called after an upload's object was written and before its row is committed, with the
    // object's key: lets a test stop there, as a crash would.
    using AfterObjectWritten = std::function<void(const QString &objectKey)>;

    // `tempDir` holds the uploads in progress and the reads' unlinked files; it exists.
    ObjectStore(std::shared_ptr<PgIndex> index, std::shared_ptr<s3::S3Client> objects, QString tempDir,
                AfterObjectWritten afterObjectWritten = {});
    ~ObjectStore() override;

    // PostgreSQL (a statement through the pool) and the bucket (a HEAD of it), at most once a
    // second; the Spanish words name what is down and what to check.
    QString Unavailable() override { return FHealth.Unavailable(); }
    QString TempDir() const override { return FTempDir; }
    // Path is the object's key.
    StoredFile Store(StoredFile file, const QString &tempPath, GuidOrigin origin) override;
    GuidOwner OwnerOf(const QString &guid, qint32 empresa) override;
    QList<StoredFile> FilesOf(qint32 empresa, const QString &guid) override;
    bool Find(qint32 empresa, qint64 key, qint64 current, StoredFile &file) override;
    // Refuses an object whose size or SHA-256 differs from its row (EStoreError) before any byte.
    StoredBytes Read(const StoredFile &file) override;
    bool Drop(qint32 empresa, qint64 key, qint64 current) override;
    int DropAll(qint32 empresa, qint64 key) override;

    struct SweepSummary {
        QList<PendingObject> Removed;
        QStringList Failed; // "key: why", their rows kept for the next sweep
    };
    // Removes the objects of every removal not finished and of every upload whose intent is older
    // than `graceMs` (a crash between its object and its row), with the parts of any multipart
    // upload of theirs left incomplete.
    SweepSummary Sweep(qint64 graceMs);

    PgIndex &Index() { return *FIndex; }
    s3::S3Client &Objects() { return *FObjects; }

private:
    QString Probe();
    // Deletes the object, then its pending row; what fails is left to the sweep.
    void RemoveObject(const QString &objectKey);

    std::shared_ptr<PgIndex> FIndex;
    std::shared_ptr<s3::S3Client> FObjects;
    const QString FTempDir;
    const AfterObjectWritten FAfterObjectWritten;
    StoreHealth FHealth{[this] { return Probe(); }};
};

} // namespace kferrox::objectstore
