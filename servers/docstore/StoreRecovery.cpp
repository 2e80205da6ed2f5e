#include "servers/docstore/StoreRecovery.h"

#include "servers/docstore/FileStore.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

// The store names folders by the canonical GUID and files by their CURRENT in decimal.
bool IsStoreGuid(const QString &name)
{
    // QUuid also reads other spellings, such as one in braces or in capitals. Comparing with the
    // text it writes back accepts just the lower-case form without braces.
    const QUuid uuid = QUuid::fromString(name);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == name;
}

bool IsStoreCurrent(const QString &name, qint64 &current)
{
    bool ok = false;
    current = name.toLongLong(&ok);
    // The round trip rejects other spellings of a number: "007" parses as 7, which is written "7",
    // so the name is not the store's. Zero and negative numbers are refused too.
    return ok && current > 0 && QString::number(current) == name;
}

void RemoveUncommitted(FileStore &store, const QString &guid, const QDir &folder, RecoverySummary &summary)
{
    // No value and an empty set differ. In both cases the files with store names go, but the
    // emptied folder is removed only when there is no value.
    const std::optional<QSet<qint64>> committed = store.CommittedFilesOf(guid);
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        qint64 current = 0;
        // Anything but a regular file with a canonical number is reported and kept, which also
        // keeps the folder from being empty further down.
        if (!entry.isFile() || entry.isSymLink() || !IsStoreCurrent(entry.fileName(), current)) {
            summary.Unknown.append(guid + u'/' + entry.fileName());
            continue;
        }
        if (committed && committed->contains(current))
            continue;
        const qint64 size = entry.size();
        if (QFile::remove(entry.absoluteFilePath())) {
            ++summary.Orphans;
            summary.OrphanBytes += size;
        }
    }
    // A folder made for an attachment whose first upload never committed.
    if (!committed && folder.isEmpty() && QDir().rmdir(folder.absolutePath()))
        ++summary.EmptyFolders;
}

} // namespace

void RemoveTemporaryFiles(const QString &tempDir, RecoverySummary &summary)
{
    // Hidden and System widen the listing to dot files and to special entries such as broken
    // links, which would otherwise stay behind unnoticed.
    const QFileInfoList entries =
        QDir(tempDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // isDir follows symbolic links, so links are excluded here; a link goes to the plain
        // removal below, which deletes the link and not what it points to. Folders are removed
        // without being counted.
        if (entry.isDir() && !entry.isSymLink()) {
            QDir(entry.absoluteFilePath()).removeRecursively();
            continue;
        }
        // The size is taken before the removal, when there is still a file to ask, and is counted
        // only if the removal succeeds.
        const qint64 size = entry.size();
        if (QFile::remove(entry.absoluteFilePath())) {
            ++summary.TempFiles;
            summary.TempBytes += size;
        }
    }
}

QString RecoverySummary::Text() const
{
    return u"limpieza al arrancar: %1 archivos temporales (%2 bytes) y %3 archivos sin registro confirmado "
           u"(%4 bytes) eliminados, %5 bytes liberados"_s.arg(TempFiles)
               .arg(TempBytes)
               .arg(Orphans)
               .arg(OrphanBytes)
               .arg(FreedBytes());
}

RecoverySummary RecoverStore(FileStore &store)
{
    RecoverySummary summary;
    // First, so that what goes with them is then cleaned up as never committed.
    summary.Unsynced = store.RecheckUnsynced();
    RemoveTemporaryFiles(store.TempDir(), summary);
    const QFileInfoList folders =
        QDir(store.FilesDir())
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        if (!folder.isDir() || folder.isSymLink() || !IsStoreGuid(folder.fileName())) {
            summary.Unknown.append(folder.fileName());
            continue;
        }
        RemoveUncommitted(store, folder.fileName(), QDir(folder.absoluteFilePath()), summary);
    }
    store.ForEachCommittedFile([&](const StoredFile &file) {
        if (!QFileInfo(file.Path).isFile())
            summary.MissingFiles.append(file.Guid + u'/' + QString::number(file.Current));
    });
    return summary;
}

} // namespace kferrox
