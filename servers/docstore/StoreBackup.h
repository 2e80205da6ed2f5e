#pragma once
// Backing up and restoring a document store's data folder. A backup folder has the layout of
// a data folder (docstore.sqlite and files/<GUID>/<CURRENT>), so it can also be served as it
// is. The metadata is copied with SQLite's online backup, which takes one consistent snapshot
// while the store keeps serving; the bytes of every file that snapshot names are copied after
// it and checked against their SHA-256. A file stored after the snapshot is not in the backup;
// a file removed after it is left out of the copy's metadata too.

#include <QString>

namespace kferrox {

struct BackupSummary {
    int Files = 0;    // files copied
    qint64 Bytes = 0; // their bytes
    int Vanished = 0; // named by the snapshot but removed before their bytes were copied
};

// `backupDir` must not exist or be empty. Raises EStoreError; a half-made backup has no
// docstore.sqlite, so it cannot be mistaken for a whole one.
BackupSummary BackupStore(const QString &dataDir, const QString &backupDir);

// Fills `dataDir` (which must not exist or be empty) from a backup made by BackupStore; every
// file is checked against its SHA-256 before the metadata is put in place. Raises EStoreError.
BackupSummary RestoreStore(const QString &backupDir, const QString &dataDir);

} // namespace kferrox
