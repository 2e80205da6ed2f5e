#pragma once
// The document store's storage: file bytes under <data>/files, their metadata in SQLite
// (<data>/docstore.sqlite). An attachment is a GUID with an integer KEY; it holds one or
// more files numbered CURRENT 1, 2, ... in upload order. Uploads go through UploadCommitter,
// which commits them in batches and syncs their bytes while it commits; reads and removals go
// on meanwhile, on a connection of their own. A start checks the rows committed while their
// bytes were being synced (RecheckUnsynced, UnsyncedRecheck.h) before anything is served, so a
// GUID never outlives its bytes. Safe from several threads.

#include "servers/docstore/DocumentStore.h"
#include "servers/docstore/DurableSync.h"
#include "servers/docstore/SpaceReserve.h"
#include "servers/docstore/StoreErrors.h"
#include "servers/docstore/StorePaths.h"
#include "servers/docstore/StoredFile.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

namespace kferrox {

class UploadCommitter;

class FileStore final : public DocumentStore {
public:
    // Creates the folders and the database when missing. Raises EStoreError, also when
    // another store already uses the folder (it holds the folder's lock file).
    explicit FileStore(const QString &dataDir, SyncThreads::SyncOne syncOne = &SyncThreads::SyncPath);
    ~FileStore();
    FileStore(const FileStore &) = delete;
    FileStore &operator=(const FileStore &) = delete;

    // Folder for uploads in progress (same file system as the files, for the rename).
    QString TempDir() const override;
    // Folder of the stored files: <guid>/<current>.
    QString FilesDir() const;
    // Space held back so that removals work on a full disk (SpaceReserve.h).
    static constexpr qint64 kReservedBytes = 4 << 20;
    bool SpaceReserved() const { return FReserve.Held(); }

    using GuidOrigin = kferrox::GuidOrigin;
    // Moves the temporary file into place, syncs it there with its folder and records it under
    // `file.Guid` (created when new). Fills Key, Current, Stored and Path. Raises EStoreError; a
    // GUID that belongs to another company is refused with EStoreError too. The
    // temporary file is the store's from the call on: it is removed when storing fails.
    StoredFile Store(StoredFile file, const QString &tempPath,
                     GuidOrigin origin = GuidOrigin::Given) override;

    GuidOwner OwnerOf(const QString &guid, qint32 empresa) override;

    QList<StoredFile> FilesOf(qint32 empresa, const QString &guid) override;
    bool Find(qint32 empresa, qint64 key, qint64 current, StoredFile &file) override;
    // A mapping of the file under Path.
    StoredBytes Read(const StoredFile &file) override;
    // Removals work on a full disk too.
    bool Drop(qint32 empresa, qint64 key, qint64 current) override;
    int DropAll(qint32 empresa, qint64 key) override;

    // At start, before serving: every committed row still marked unsynced (its batch was cut
    // by a crash or its syncs failed) whose file is missing or differs from its size and SHA-256
    // is removed with its file (and its attachment, left without files). Returns them as
    // "guid/current"; the marks are cleared.
    QStringList RecheckUnsynced();

    // The CURRENT numbers committed under `guid`; nothing when no attachment has that GUID.
    std::optional<QSet<qint64>> CommittedFilesOf(const QString &guid);
    // Every committed file, Path filled, in key order.
    void ForEachCommittedFile(const std::function<void(const StoredFile &)> &visit);

private:
    // Runs `remove`; on a full disk, once more after giving back the reserved space.
    void WithRoomToRemove(const std::function<void()> &remove);
    bool FindLocked(qint32 empresa, qint64 key, qint64 current, StoredFile &file);
    void CreateTables();
    void Exec(const char *sql);

    const StorePaths FPaths;
    int FLockFd = -1; // flock(2) on docstore.lock: one store per folder
    SpaceReserve FReserve;
    sqlite3 *FDb = nullptr; // reads and removals, under FLock
    QMutex FLock;
    std::unique_ptr<UploadCommitter> FUploads;
};

} // namespace kferrox
