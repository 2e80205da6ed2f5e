#pragma once
// Makes a batch's files and folders durable together. The syncs are issued at once, one
// thread each, so the file system can serve them with one journal commit and one cache
// flush instead of one after another: on a disk where a flush costs milliseconds, this is
// most of an upload's time.

#include <QStringList>

namespace kferrox {

// Syncs every file and folder; raises EStoreError when one of them cannot be opened or synced
// (a folder on a file system that does not sync folders excepted).
void SyncTogether(const QStringList &files, const QStringList &folders);

} // namespace kferrox
