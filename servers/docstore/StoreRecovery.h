#pragma once
// What the store does at start, before it serves: an upload cut by a crash (kill -9, power
// loss) leaves its temporary file in tmp/, or a file renamed into its GUID folder whose row
// was never committed. Neither was ever answered as stored, so both go. A committed row whose
// file is missing is only reported: its bytes are gone, but what the row says may still help.

#include <QString>
#include <QStringList>

namespace kferrox {

class FileStore;

struct RecoverySummary {
    int TempFiles = 0; // temporary files of uploads in progress, removed
    qint64 TempBytes = 0;
    int Orphans = 0; // stored files without their committed row, removed
    qint64 OrphanBytes = 0;
    int EmptyFolders = 0;     // GUID folders of attachments never committed, removed
    QStringList Unsynced;     // rows committed as a power cut fell, whose bytes it lost (removed)
    QStringList MissingFiles; // committed rows whose file is not on disk (left as they are)
    QStringList Unknown;      // entries under files/ the store never writes (left as they are)

    qint64 FreedBytes() const { return TempBytes + OrphanBytes; }
    // One line for the log.
    QString Text() const;
};

// Removes every entry of `tempDir` (uploads a crash cut), counted in `summary`.
void RemoveTemporaryFiles(const QString &tempDir, RecoverySummary &summary);

// Runs before the store serves; the caller holds the store's folder (FileStore locks it).
RecoverySummary RecoverStore(FileStore &store);

} // namespace kferrox
