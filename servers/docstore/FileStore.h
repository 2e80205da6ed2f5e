#pragma once
// The document store's storage: file bytes under <data>/files, their metadata in SQLite
// (<data>/docstore.sqlite). An attachment is a GUID with an integer KEY; it holds one or
// more files numbered CURRENT 1, 2, ... in upload order. Uploads that arrive together share
// one commit (GroupCommit.h) on a connection of their own, so reads go on meanwhile. An
// upload's file and folders are synced while its row is committed, in one round of flushes, and
// nobody is answered before both ended. Until then a committed row may name bytes a power cut
// would lose: such rows are marked unsynced in the same transaction, a later batch clears the
// marks of the uploads whose syncs ended well, and a start checks every row still marked against
// its size and SHA-256 (RecheckUnsynced) before anything is served, so a GUID never outlives its
// bytes. Safe from several threads.

#include "servers/docstore/DurableSync.h"
#include "servers/docstore/GroupCommit.h"
#include "servers/docstore/SpaceReserve.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;

namespace kferrox {

struct StoredFile {
    qint64 Key = 0;
    qint64 Current = 0;
    QString Guid;
    qint32 Empresa = 0;
    QString Tabla;
    QString Programa;
    QString Llave;
    QString Archivo;
    qint32 Tipo = 0;
    qint64 Size = 0;
    QString Sha256;
    QDateTime Stored;
    QString Path; // absolute path of the bytes
};

// The longest texts (in characters) the header columns of a file hold: TABLA as a table name of
// the suite (GN_CORMT.NOM_TABL), PROGRAMA as a program code (COD_PROG), LLAVE and FILE as a
// file name on the store's file system. The service refuses longer ones.
struct StoredFileLimits {
    static constexpr qsizetype Tabla = 30;
    static constexpr qsizetype Programa = 8;
    static constexpr qsizetype Llave = 255;
    static constexpr qsizetype Archivo = 255;
};

// A failure of the store itself (disk, database); the service answers it as its own error.
class EStoreError : public std::runtime_error {
public:
    explicit EStoreError(const std::string &text, int systemError = 0)
        : std::runtime_error(text), FSystemError(systemError)
    {
    }
    // The errno behind it (ENOSPC: the disk is full), 0 when there is none.
    int SystemError() const { return FSystemError; }

private:
    int FSystemError;
};

// The system's words for `error` and its name, "No queda espacio en el dispositivo (ENOSPC)",
// so that an operator finds it in the log and can look it up.
std::string SystemErrorText(int error);
// Raises EStoreError "<what>: <SystemErrorText(error)>".
[[noreturn]] void ThrowSystemError(const std::string &what, int error);

class FileStore {
public:
    // Creates the folders and the database when missing. Raises EStoreError, also when
    // another store already uses the folder (it holds the folder's lock file).
    explicit FileStore(const QString &dataDir, SyncThreads::SyncOne syncOne = &SyncThreads::SyncPath);
    ~FileStore();
    FileStore(const FileStore &) = delete;
    FileStore &operator=(const FileStore &) = delete;

    // Folder for uploads in progress (same file system as the files, for the rename).
    QString TempDir() const;
    // Folder of the stored files: <guid>/<current>.
    QString FilesDir() const;
    // Space held back so that removals work on a full disk (SpaceReserve.h).
    static constexpr qint64 kReservedBytes = 4 << 20;
    bool SpaceReserved() const { return FReserve.Held(); }

    // Who chose the GUID of an upload: a GUID the service just made names no attachment yet.
    enum class GuidOrigin { Given, Generated };
    // Moves the temporary file into place, syncs it there with its folder and records it under
    // `file.Guid` (created when new). Fills Key, Current, Stored and Path. Raises EStoreError; a
    // GUID that belongs to another company is refused with EStoreError too. The
    // temporary file is the store's from the call on: it is removed when storing fails.
    StoredFile Store(StoredFile file, const QString &tempPath, GuidOrigin origin = GuidOrigin::Given);

    enum class GuidOwner { Free, ThisCompany, OtherCompany };
    GuidOwner OwnerOf(const QString &guid, qint32 empresa);

    QList<StoredFile> FilesOf(qint32 empresa, const QString &guid);
    // CURRENT 0 means the attachment's most recent file. False when there is no such file.
    bool Find(qint32 empresa, qint64 key, qint64 current, StoredFile &file);
    // Removes one file (its row, then its bytes). False when there is no such file. Removals
    // work on a full disk too.
    bool Drop(qint32 empresa, qint64 key, qint64 current);
    // Removes every file of the attachment and the attachment itself; the count removed,
    // -1 when the company has no such attachment.
    int DropAll(qint32 empresa, qint64 key);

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
    void Exec(const char *sql);
    // Runs `remove`; on a full disk, once more after giving back the reserved space.
    void WithRoomToRemove(const std::function<void()> &remove);
    bool FindLocked(qint32 empresa, qint64 key, qint64 current, StoredFile &file);
    QString FilePath(const QString &guid, qint64 current) const;

    QString FDataDir;
    int FLockFd = -1; // flock(2) on docstore.lock: one store per folder
    SpaceReserve FReserve;
    sqlite3 *FDb = nullptr;      // reads and removals, under FLock
    sqlite3 *FWriteDb = nullptr; // uploads, by the batch's committer only
    QMutex FLock;
    GroupCommit<PendingStore> FCommits;
    SyncThreads FSync;
    // (key, current) of committed uploads whose syncs all ended well since the last batch: the
    // next batch clears their unsynced marks.
    std::mutex FSyncedLock;
    QList<QPair<qint64, qint64>> FSynced;
};

} // namespace kferrox
