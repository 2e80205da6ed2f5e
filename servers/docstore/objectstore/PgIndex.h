#pragma once
// The object store's index in PostgreSQL, shared by every store process on the same database:
// attachments (GUID, company, KEY from a sequence), their files (header, size, SHA-256, the key
// of the object holding the bytes) and the objects pending, whose intent (an upload in progress,
// a removal not finished) is recorded before the object store is touched, so that what a crash
// leaves is found again by the sweep. KEYs and CURRENTs come from the database (sequence,
// constraints, the attachment's row lock), never from a process's memory. Every value travels as
// a parameter. Safe from several threads: each call takes a connection of the pool for itself.

#include "servers/docstore/DocumentStore.h"
#include "servers/docstore/StoreErrors.h"
#include "servers/docstore/StoredFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kferrox::objectstore {

class PgPool;

struct PgSettings {
    QString Host = QStringLiteral("127.0.0.1");
    int Port = 5432;
    QString User;
    QString Database;
    QString Password; // never logged; empty: libpq's own (~/.pgpass, PGPASSFILE)
    int Connections = 8;
    int ConnectTimeoutS = 10;

    // "PostgreSQL user@host:port/db"; no password.
    QString Describe() const;
};

// The upload's intent was taken by the sweep before its row committed: nothing was recorded.
class EIntentGone : public EStoreError {
public:
    using EStoreError::EStoreError;
};

// The connection dropped while a commit was on its way: it may or may not have taken place.
class ECommitUnknown : public EStoreError {
public:
    using EStoreError::EStoreError;
};

// Why an object is pending: an upload whose row is not committed yet, or a removed file's object.
enum class PendingWhy { Upload, Removal };

struct PendingObject {
    QString ObjectKey;
    PendingWhy Why = PendingWhy::Upload;
};

class PgIndex {
public:
    // Connects and creates the tables when missing (under an advisory lock, so several stores
    // may start at once). Raises EStoreError.
    explicit PgIndex(PgSettings settings);
    ~PgIndex();
    PgIndex(const PgIndex &) = delete;
    PgIndex &operator=(const PgIndex &) = delete;

    const PgSettings &Settings() const { return FSettings; }

    // Records the intent, committed before it returns.
    void AddPending(const QString &objectKey, PendingWhy why);
    // Forgets it (the object was removed, or the upload ended otherwise).
    void RemovePending(const QString &objectKey);

    // In one transaction: the attachment of `file.Guid` (created when new; EStoreError when it
    // belongs to another company), the next CURRENT under its row lock, the file's row with
    // `file.Path` as its object key, and the upload's intent deleted. EIntentGone when the intent
    // is not there any more, ECommitUnknown when the connection dropped during the commit. Fills
    // Key, Current and Stored.
    StoredFile CommitUpload(StoredFile file);

    DocumentStore::GuidOwner OwnerOf(const QString &guid, qint32 empresa);
    QList<StoredFile> FilesOf(qint32 empresa, const QString &guid);
    // CURRENT 0: the attachment's most recent file.
    bool Find(qint32 empresa, qint64 key, qint64 current, StoredFile &file);

    // In one transaction: deletes the file's row and records its object as pending removal.
    // The object's key; nothing when the company has no such file.
    std::optional<QString> DropFile(qint32 empresa, qint64 key, qint64 current);
    // The same for every file of the attachment, and the attachment; the objects' keys, nothing
    // when the company has no such attachment.
    std::optional<QStringList> DropAttachment(qint32 empresa, qint64 key);

    // One round of the sweep: takes up to `limit` pending objects, removals and uploads whose
    // intent is older than `graceMs`, locked for this transaction alone (rows another transaction
    // holds are skipped, so a commit racing the sweep either wins or finds its intent gone).
    // `remove` removes each object (raising when it cannot: its row stays, an upload's turned
    // into a removal so that its commit fails with EIntentGone); the rows of the
    // removed ones are deleted and the transaction committed. Returns what was removed.
    QList<PendingObject> Sweep(qint64 graceMs, int limit,
                               const std::function<void(const PendingObject &)> &remove);

    // A statement through the pool (SELECT 1): raises EStoreError when PostgreSQL does not answer.
    void Ping();

    // Every pending object, for tests and the operator.
    QList<PendingObject> Pending();

    // A file copied from a local store, recorded as it was there: its KEY, CURRENT, GUID,
    // company, header, size, SHA-256 and stamp, `file.Path` as its object key, its attachment
    // with `attachmentCreated`; the upload's intent deleted, all in one transaction. A row
    // already there that is this same file is left as it is; EStoreError when its KEY, CURRENT or
    // GUID is another's. EIntentGone as CommitUpload.
    void ImportFile(const StoredFile &file, const QString &attachmentCreated);
    // Sets the KEY sequence past `atLeast` and every KEY recorded, so new attachments never
    // take a KEY the local store gave.
    void ReserveKeysUpTo(qint64 atLeast);

private:
    void CreateTables();

    const PgSettings FSettings;
    std::unique_ptr<PgPool> FPool;
};

} // namespace kferrox::objectstore
