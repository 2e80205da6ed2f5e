#pragma once
// At start, before the store serves: a row committed while its bytes were still being synced
// stays marked in unsynced_files until a later batch saw its syncs end well (UploadCommitter.h).
// A row still marked lost its batch to a crash, or its syncs failed: its file is checked against
// the row's size and SHA-256, and a row whose file is missing or differs goes, so that a GUID
// never outlives its bytes.

#include "servers/docstore/StoredFile.h"

#include <QList>

struct sqlite3;

namespace kferrox {

class StorePaths;

// The marked rows whose file is missing or differs from what the row says, Path filled.
QList<StoredFile> FindLostUnsyncedFiles(sqlite3 *db, const StorePaths &paths);
// Deletes the rows of `lost` (and each attachment left without files) and clears every mark, in
// one transaction. Raises EStoreError. The files themselves are the caller's to remove, after.
void ForgetUnsyncedFiles(sqlite3 *db, const QList<StoredFile> &lost);

} // namespace kferrox
