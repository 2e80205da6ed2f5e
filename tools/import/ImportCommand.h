#pragma once
// kferrox-import's run: logs in, finds the program and its bulk load, checks every file of the
// folders and tells the outcome.

#include "tools/import/ImportOptions.h"

#include <QStringList>

namespace kferrox::tools {

// The files of the folders (or the files named), each folder's in name order, without
// subfolders. Raises cli::EUsageError for a path that is neither.
QStringList FilesOf(const QStringList &paths);

// Returns the exit code; raises what the caller turns into a message.
int RunImport(const ImportOptions &options);

} // namespace kferrox::tools
