#pragma once
// Files that hold secrets (the server's databases, the import's journal and history) are the
// owner's alone, whatever the process's umask. SQLite gives a database's -wal, -shm and journal
// the permissions of the database file, so making that file first is enough.

#include <QString>

namespace kferrox {

// Creates `path` empty with mode 0600 when it does not exist; an existing file loses what it
// granted to others (its group keeps its access, which an operator may have given on purpose).
// Best effort: whatever fails here is reported by the open that follows. Names that are no
// file (empty, ":memory:", "file:" URIs) are left alone.
void MakePrivateFile(const QString &path);

// Why the secret file at `path` cannot be trusted: it is no regular file, or its group or other
// users may read or change it (an ssh key's rule: mode 0600 or stricter). Empty when it is the
// owner's alone. The text names the file and says what to do.
QString PrivateFileProblem(const QString &path);

} // namespace kferrox
