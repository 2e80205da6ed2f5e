#pragma once
// A stored file's rows in the metadata: reading them, joined with the attachment's (files f,
// attachments a), into the StoredFile they make, and deleting one.

#include "servers/docstore/StoredFile.h"

#include <QByteArray>

struct sqlite3;

namespace kferrox {

class Statement;
class StorePaths;

// "SELECT <the columns ReadStoredFile reads> <rest>"; `rest` names files f and attachments a.
QByteArray SelectStoredFiles(const char *rest);
// The file of the row `query` is on, Path filled.
StoredFile ReadStoredFile(const Statement &query, const StorePaths &paths);
// Deletes the file's row, and its attachment when that leaves it without files, in the open
// transaction. Raises EStoreError.
void DeleteStoredFileRow(sqlite3 *db, const StoredFile &file);

} // namespace kferrox
