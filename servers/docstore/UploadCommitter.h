#pragma once
// The store's write path: puts an upload's file into place and records it. Uploads that arrive
// together share one commit (GroupCommit.h) on a database connection of their own, so reads go
// on meanwhile. An upload's file and folders are synced (DurableSync.h) while its row is
// committed, in one round of flushes, and nobody is answered before both ended. Until then a
// committed row may name bytes a power cut would lose: such rows are marked in unsynced_files in
// the same transaction, and a later batch clears the marks of the uploads whose syncs ended
// well; a start checks the rows still marked (UnsyncedRecheck.h). Safe from several threads.

#include "servers/docstore/DurableSync.h"
#include "servers/docstore/GroupCommit.h"
#include "servers/docstore/StorePaths.h"
#include "servers/docstore/StoredFile.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <exception>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;

namespace kferrox {

class UploadCommitter {
public:
    // Opens its own connection to the store's database at `dbPath`, whose tables exist. Raises
    // EStoreError.
    UploadCommitter(const QByteArray &dbPath, StorePaths paths, SyncThreads::SyncOne syncOne);
    // Clears the marks of the last uploads whose syncs ended well.
    ~UploadCommitter();
    UploadCommitter(const UploadCommitter &) = delete;
    UploadCommitter &operator=(const UploadCommitter &) = delete;

    // Moves the temporary file into place, syncs it there with its folder and records it under
    // `file.Guid` (created when new). Fills Key, Current, Stored and Path. Raises EStoreError; a
    // GUID that belongs to another company is refused with EStoreError too. The temporary file
    // is the store's from the call on: it is removed when storing fails.
    StoredFile Store(StoredFile file, const QString &tempPath, GuidOrigin origin);

private:
    struct PendingStore {
        StoredFile File;
        QString TempPath;
        bool Moved = false; // a new attachment's first file, in its new folder before the batch
        std::shared_ptr<SyncThreads::Ticket> Syncs; // the syncs it started itself (Moved)
        bool Forget = false;                        // committed, but its syncs failed: its row goes again
        std::exception_ptr Error = nullptr;
    };
    // Puts a new attachment's folder and first file in place.
    void MoveIntoNewFolder(PendingStore &pending) const;
    void CommitBatch(GroupCommit<PendingStore>::Batch &batch);
    // Takes the committed rows of a batch whose syncs failed out again; false when that failed
    // too (the rows then stay marked unsynced, for the next start to check).
    bool ForgetPlaced(const std::vector<PendingStore *> &placed);
    // Deletes a file's row, its mark and its attachment when that leaves it empty, in the open
    // transaction.
    void DeleteRow(const StoredFile &file);
    // Numbers the file, moves it into place and inserts its row, in the open transaction.
    void Place(PendingStore &pending, bool &newFolder);
    // Its row and its unsynced mark.
    void InsertFileRow(const StoredFile &file, const QString &stamp);
    void ClearUnsyncedMark(qint64 key, qint64 current);

    const StorePaths FPaths;
    sqlite3 *FWriteDb = nullptr; // by the batch's committer only
    GroupCommit<PendingStore> FCommits;
    SyncThreads FSync;
    // (key, current) of committed uploads whose syncs all ended well since the last batch: the
    // next batch clears their unsynced marks.
    std::mutex FSyncedLock;
    QList<QPair<qint64, qint64>> FSynced;
};

} // namespace kferrox
