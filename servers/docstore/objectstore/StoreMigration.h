#pragma once
// kferrox-docstore --migrate-to-s3: copies a local store (its files and docstore.sqlite) into an
// S3 bucket and its index into PostgreSQL, every file with its KEY, CURRENT, GUID, company and
// header as they were, so clients keep the GUIDs and KEYs they hold. The local store is only
// read; it must be stopped (its folder's lock is taken for the migration, so it cannot start
// meanwhile either). A run that stopped half-way is run again: files already copied and intact
// are left, the others copied; each file's object has a name of its own, so it is never there
// twice. Every byte is checked: the upload is signed with the row's SHA-256, which the gateway
// checks, and at the end each object's size and each row's SHA-256 are compared with the local
// ones.

#include "servers/docstore/ServerOptions.h"
#include "servers/docstore/objectstore/PgIndex.h"
#include "servers/docstore/s3/S3Client.h"

#include <QStringList>

#include <functional>

namespace kferrox::objectstore {

struct MigrationSummary {
    qint64 Files = 0;        // files of the local store
    qint64 Copied = 0;       // copied by this run
    qint64 AlreadyThere = 0; // copied by an earlier run
    qint64 Bytes = 0;        // copied by this run
    QStringList Failed;      // "<guid>/<current>: why", files not copied or not intact
    QString Text() const;
};

// The object's name of a local file: one per GUID and CURRENT.
QString MigratedObjectKey(const QString &guid, qint64 current);

// Runs the migration with `threads` uploads at once. A file that cannot be copied (missing,
// other bytes than its row says) goes in Failed and the rest goes on; what stops it all (the
// local store is running or unreadable, the gateway or PostgreSQL does not answer or refuses)
// raises EStoreError. `progress` hears a line now and then.
MigrationSummary MigrateToObjectStore(const QString &dataDir, s3::S3Client &objects, PgIndex &index,
                                      int threads = 4,
                                      const std::function<void(const QString &)> &progress = {});

// kferrox-docstore --migrate-to-s3: the local store of `dataDir` into the bucket and the
// database of `options`, with progress and the summary on stderr. The exit code: 0 only when
// every file was copied and checked.
int RunStoreMigration(const ObjectStoreOptions &options, const QString &dataDir);

} // namespace kferrox::objectstore
