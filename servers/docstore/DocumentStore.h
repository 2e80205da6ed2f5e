#pragma once
// What the document service needs of a store, whatever keeps the bytes and the index: the local
// folder with its SQLite index (FileStore) or an S3 bucket with a PostgreSQL index shared by any
// number of store processes (objectstore/ObjectStore). Both are safe from several threads.

#include "servers/docstore/StoreErrors.h"
#include "servers/docstore/StoredFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace kferrox {

// A stored file's bytes, ready to be sent: `Data` refers to memory `Owner` keeps (a mapping),
// so the answer holds both until the last byte went out.
struct StoredBytes {
    QByteArray Data;
    std::shared_ptr<void> Owner;
};

class DocumentStore {
public:
    virtual ~DocumentStore() = default;

    // Why the store cannot serve now (what it depends on is down), for the health check; empty
    // when it can. The local folder has nothing apart from the process to fail.
    virtual QString Unavailable() { return {}; }

    // Folder for uploads in progress: the request reader decodes each payload into a file there.
    virtual QString TempDir() const = 0;

    // Puts the temporary file's bytes in place durably and records them under `file.Guid`
    // (created when new); nobody is answered before both ended. Fills Key, Current, Stored and
    // the back end's location of the bytes. Raises EStoreError; a GUID that belongs to another
    // company is refused with EStoreError too. The temporary file is the store's from the call
    // on: it is removed when storing fails.
    virtual StoredFile Store(StoredFile file, const QString &tempPath, GuidOrigin origin) = 0;

    enum class GuidOwner { Free, ThisCompany, OtherCompany };
    virtual GuidOwner OwnerOf(const QString &guid, qint32 empresa) = 0;

    virtual QList<StoredFile> FilesOf(qint32 empresa, const QString &guid) = 0;
    // CURRENT 0 means the attachment's most recent file. False when there is no such file.
    virtual bool Find(qint32 empresa, qint64 key, qint64 current, StoredFile &file) = 0;
    // The bytes of a file Find gave, checked against its size (and, where they travel, its
    // SHA-256) before any of them is sent. Raises EStoreError.
    virtual StoredBytes Read(const StoredFile &file) = 0;

    // Removes one file (its row, then its bytes). False when there is no such file.
    virtual bool Drop(qint32 empresa, qint64 key, qint64 current) = 0;
    // Removes every file of the attachment and the attachment itself; the count removed,
    // -1 when the company has no such attachment.
    virtual int DropAll(qint32 empresa, qint64 key) = 0;
};

} // namespace kferrox
