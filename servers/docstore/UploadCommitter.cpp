#include "servers/docstore/UploadCommitter.h"

#include "servers/docstore/StoreDatabase.h"
#include "servers/docstore/StoreErrors.h"
#include "servers/docstore/StoredFileRows.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace kferrox {

UploadCommitter::UploadCommitter(const QByteArray &dbPath, StorePaths paths, SyncThreads::SyncOne syncOne)
    : FPaths(std::move(paths)), FSync(16, std::move(syncOne))
{
    FWriteDb = OpenDatabase(dbPath);
    try {
        ExecOn(FWriteDb, "PRAGMA synchronous=FULL");
        ExecOn(FWriteDb, "PRAGMA foreign_keys=ON");
    } catch (...) {
        sqlite3_close(FWriteDb);
        throw;
    }
}

UploadCommitter::~UploadCommitter()
{
    // The last batch's syncs ended well: a clean stop leaves nothing for the next start to check.
    for (const auto &[key, current] : FSynced) {
        try {
            ClearUnsyncedMark(key, current);
        } catch (const EStoreError &) {
            break; // the next start checks them instead
        }
    }
    sqlite3_close(FWriteDb);
}

namespace {
// The temporary file was handed over: it goes, wherever it got to (and the folder made for it).
void RemoveUpload(const StoredFile &file, const QString &tempPath, bool moved)
{
    if (!file.Path.isEmpty() && !QFile::exists(tempPath))
        QFile::remove(file.Path);
    else
        QFile::remove(tempPath);
    if (moved)
        QDir().rmdir(QFileInfo(file.Path).absolutePath());
}
} // namespace

void UploadCommitter::MoveIntoNewFolder(PendingStore &pending) const
{
    StoredFile &file = pending.File;
    const QString path = FPaths.FilePath(file.Guid, 1);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::mkdir(folder.constData(), 0755) != 0)
        ThrowSystemError("no se pudo crear la carpeta del anexo", errno);
    if (::rename(QFile::encodeName(pending.TempPath).constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::rmdir(folder.constData());
        ThrowSystemError("no se pudo guardar el archivo", error);
    }
    file.Current = 1;
    file.Path = path;
    pending.Moved = true;
}

StoredFile UploadCommitter::Store(StoredFile file, const QString &tempPath, GuidOrigin origin)
{
    PendingStore pending;
    pending.File = std::move(file);
    pending.TempPath = tempPath;
    // Off the committer's path, which serves a whole batch one upload after another: a new
    // attachment's file goes into place here and starts its syncs, which then run while its row
    // is committed and while later batches commit theirs. A crash before the row leaves the
    // folder to the start's clean-up, as any uncommitted file.
    if (origin == GuidOrigin::Generated) {
        try {
            MoveIntoNewFolder(pending);
        } catch (...) {
            QFile::remove(tempPath);
            throw;
        }
        pending.Syncs = FSync.Start({pending.File.Path},
                                    {QFileInfo(pending.File.Path).absolutePath(), FPaths.FilesDir()});
    }
    const auto commit = [this](GroupCommit<PendingStore>::Batch &batch) { CommitBatch(batch); };
    FCommits.Submit(pending, commit);
    if (pending.Error)
        std::rethrow_exception(pending.Error);
    if (!pending.Syncs)
        return pending.File;
    try {
        FSync.Wait(*pending.Syncs);
    } catch (...) {
        // Committed, but its bytes may not be on disk: the row is taken out again.
        const std::exception_ptr error = std::current_exception();
        pending.Forget = true;
        FCommits.Submit(pending, commit);
        if (!pending.Error) // else the row stays marked, for the next start to check
            RemoveUpload(pending.File, pending.TempPath, pending.Moved);
        std::rethrow_exception(error);
    }
    std::lock_guard lock(FSyncedLock);
    FSynced.append({pending.File.Key, pending.File.Current});
    return pending.File;
}

void UploadCommitter::CommitBatch(GroupCommit<PendingStore>::Batch &batch)
{
    // Uploads that could not be placed, placed ones when the transaction is lost.
    const auto fail = [](PendingStore *pending, const std::exception_ptr &error) {
        pending->Error = error;
        if (!pending->Forget)
            RemoveUpload(pending->File, pending->TempPath, pending->Moved);
    };
    // The uploads whose syncs all ended well are durable: their rows need no check at the next
    // start. Their marks go with this transaction, or stay for the next one.
    QList<QPair<qint64, qint64>> synced;
    {
        std::lock_guard lock(FSyncedLock);
        synced.swap(FSynced);
    }
    const auto keepMarks = [&] {
        std::lock_guard lock(FSyncedLock);
        FSynced += synced;
    };
    try {
        ExecOn(FWriteDb, "BEGIN IMMEDIATE");
        for (const auto &[key, current] : synced)
            ClearUnsyncedMark(key, current);
    } catch (...) {
        RollBack(FWriteDb);
        keepMarks();
        for (PendingStore *pending : batch)
            fail(pending, std::current_exception());
        return;
    }
    // Each upload in a savepoint of its own: one that fails leaves the others in the batch.
    std::vector<PendingStore *> placed;
    QStringList folders;
    bool newFolder = false;
    // A full disk or an I/O error makes SQLite roll the whole transaction back: the uploads
    // placed before it lost their rows, and a savepoint now would start a transaction of its own.
    std::exception_ptr lost;
    for (PendingStore *pending : batch) {
        if (lost) {
            fail(pending, lost);
            continue;
        }
        try {
            ExecOn(FWriteDb, "SAVEPOINT upload");
        } catch (...) {
            fail(pending, std::current_exception());
            continue;
        }
        try {
            if (pending->Forget)
                DeleteRow(pending->File);
            else
                Place(*pending, newFolder);
            ExecOn(FWriteDb, "RELEASE upload");
            placed.push_back(pending);
            const QString folder = QFileInfo(pending->File.Path).absolutePath();
            if (!pending->Syncs && !pending->Forget && !folders.contains(folder))
                folders.append(folder);
        } catch (...) {
            fail(pending, std::current_exception());
            if (sqlite3_get_autocommit(FWriteDb)) {
                lost = pending->Error;
                for (PendingStore *earlier : placed)
                    fail(earlier, lost);
                placed.clear();
                continue;
            }
            try {
                ExecOn(FWriteDb, "ROLLBACK TO upload");
                ExecOn(FWriteDb, "RELEASE upload");
            } catch (...) {
            }
        }
    }
    if (lost) {
        keepMarks();
        return;
    }
    // The files, their names and new folders are synced while the rows that name them are
    // committed: one round of flushes instead of two. Nobody is answered before both ended, and
    // the rows stay marked unsynced until a later batch, so a power cut in between is caught at
    // the next start. A new attachment's first file started its own syncs (Store); here are the
    // others, which this committer just put in place. A file or folder that cannot be synced
    // fails them all: the disk is failing, and their durability can no longer be told apart.
    QStringList files;
    std::vector<PendingStore *> ownSyncs;
    for (PendingStore *pending : placed) {
        if (pending->Syncs || pending->Forget)
            continue;
        files.append(pending->File.Path);
        ownSyncs.push_back(pending);
    }
    if (newFolder)
        folders.append(FPaths.FilesDir());
    bool committed = false;
    try {
        FSync.SyncTogether(files, folders, [&] {
            ExecOn(FWriteDb, "COMMIT");
            committed = true;
        });
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!committed) {
            RollBack(FWriteDb);
            keepMarks();
            for (PendingStore *pending : placed)
                fail(pending, error);
            return;
        }
        // Committed; only the rows whose syncs failed here are taken out again.
        const bool keepFiles = !ForgetPlaced(ownSyncs); // rows that stayed must keep their files
        for (PendingStore *pending : ownSyncs) {
            pending->Error = error;
            if (!keepFiles)
                RemoveUpload(pending->File, pending->TempPath, pending->Moved);
        }
        return;
    }
    std::lock_guard lock(FSyncedLock);
    for (const PendingStore *pending : ownSyncs)
        FSynced.append({pending->File.Key, pending->File.Current});
}

void UploadCommitter::DeleteRow(const StoredFile &file)
{
    DeleteStoredFileRow(FWriteDb, file);
    ClearUnsyncedMark(file.Key, file.Current);
}

void UploadCommitter::ClearUnsyncedMark(qint64 key, qint64 current)
{
    Statement clear(FWriteDb, "DELETE FROM unsynced_files WHERE key = ? AND current = ?");
    clear.Bind(1, key).Bind(2, current);
    clear.Step();
}

bool UploadCommitter::ForgetPlaced(const std::vector<PendingStore *> &placed)
{
    if (placed.empty())
        return true;
    try {
        ExecOn(FWriteDb, "BEGIN IMMEDIATE");
        for (const PendingStore *pending : placed)
            DeleteRow(pending->File);
        ExecOn(FWriteDb, "COMMIT");
        return true;
    } catch (...) {
        RollBack(FWriteDb);
        return false;
    }
}

void UploadCommitter::Place(PendingStore &pending, bool &newFolder)
{
    StoredFile &file = pending.File;
    file.Stored = QDateTime::currentDateTimeUtc();
    const QString stamp = file.Stored.toString(Qt::ISODateWithMs);
    {
        Statement find(FWriteDb, "SELECT key, empresa FROM attachments WHERE guid = ?");
        find.Bind(1, file.Guid);
        if (find.Step()) {
            if (pending.Moved)
                throw EStoreError("el GUID nuevo ya pertenece a otro anexo");
            if (find.Int(1) != file.Empresa)
                throw EStoreError("el GUID pertenece a otra empresa");
            file.Key = find.Int(0);
        } else {
            Statement insert(FWriteDb, "INSERT INTO attachments (guid, empresa, created) VALUES (?, ?, ?)");
            insert.Bind(1, file.Guid).Bind(2, file.Empresa).Bind(3, stamp);
            insert.Step();
            file.Key = sqlite3_last_insert_rowid(FWriteDb);
        }
    }
    if (pending.Moved) {
        newFolder = true;
        InsertFileRow(file, stamp);
        return;
    }
    {
        Statement next(FWriteDb, "SELECT COALESCE(MAX(current), 0) + 1 FROM files WHERE key = ?");
        next.Bind(1, file.Key);
        next.Step();
        file.Current = next.Int(0);
    }
    const QString path = FPaths.FilePath(file.Guid, file.Current);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0 && errno != EEXIST)
            ThrowSystemError("no se pudo crear la carpeta del anexo", errno);
        newFolder = true;
    }
    // A file left by an earlier, uncommitted attempt is replaced.
    if (::rename(QFile::encodeName(pending.TempPath).constData(), QFile::encodeName(path).constData()) != 0)
        ThrowSystemError("no se pudo guardar el archivo", errno);
    file.Path = path;
    InsertFileRow(file, stamp);
}

void UploadCommitter::InsertFileRow(const StoredFile &file, const QString &stamp)
{
    Statement insert(FWriteDb,
                     "INSERT INTO files (key, current, empresa, tabla, programa, llave, archivo, tipo,"
                     " size, sha256, stored) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, file.Key).Bind(2, file.Current).Bind(3, file.Empresa).Bind(4, file.Tabla);
    insert.Bind(5, file.Programa).Bind(6, file.Llave).Bind(7, file.Archivo).Bind(8, file.Tipo);
    insert.Bind(9, file.Size).Bind(10, file.Sha256).Bind(11, stamp);
    insert.Step();
    Statement mark(FWriteDb, "INSERT OR REPLACE INTO unsynced_files (key, current) VALUES (?, ?)");
    mark.Bind(1, file.Key).Bind(2, file.Current);
    mark.Step();
}

} // namespace kferrox
