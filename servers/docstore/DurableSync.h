#pragma once
// Makes a batch's files and folders durable together. The syncs are issued at once, one
// thread each, so the file system can serve them with one journal commit and one cache
// flush instead of one after another: on a disk where a flush costs milliseconds, this is
// most of an upload's time.

#include <QStringList>

namespace kferrox {

// Syncs every file and folder. A file that cannot be synced raises EStoreError naming it;
// a folder that cannot be opened or synced is passed over, as a folder sync always was.
void SyncTogether(const QStringList &files, const QStringList &folders);

} // namespace kferrox
