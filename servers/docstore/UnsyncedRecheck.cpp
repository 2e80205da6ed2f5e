#include "servers/docstore/UnsyncedRecheck.h"

#include "servers/docstore/StoreDatabase.h"
#include "servers/docstore/StorePaths.h"
#include "servers/docstore/StoredFileRows.h"

#include <QCryptographicHash>
#include <QFile>

namespace kferrox {

namespace {
// True when the file at `path` has `size` bytes whose SHA-256 is `sha256` (hexadecimal; a row
// without one is checked by its size).
bool HasContent(const QString &path, qint64 size, const QString &sha256)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != size)
        return false;
    if (sha256.isEmpty())
        return true;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    return QString::fromLatin1(hash.result().toHex()) == sha256;
}
} // namespace

QList<StoredFile> FindLostUnsyncedFiles(sqlite3 *db, const StorePaths &paths)
{
    const QByteArray sql =
        SelectStoredFiles("FROM unsynced_files u JOIN files f ON f.key = u.key AND f.current = u.current"
                          " JOIN attachments a ON a.key = f.key ORDER BY f.key, f.current");
    QList<StoredFile> lost;
    Statement query(db, sql.constData());
    while (query.Step()) {
        StoredFile file = ReadStoredFile(query, paths);
        if (!HasContent(file.Path, file.Size, file.Sha256))
            lost.append(file);
    }
    return lost;
}

void ForgetUnsyncedFiles(sqlite3 *db, const QList<StoredFile> &lost)
{
    ExecOn(db, "BEGIN IMMEDIATE");
    try {
        for (const StoredFile &file : lost)
            DeleteStoredFileRow(db, file);
        ExecOn(db, "DELETE FROM unsynced_files");
        ExecOn(db, "COMMIT");
    } catch (...) {
        RollBack(db);
        throw;
    }
}

} // namespace kferrox
