#pragma once
// The object store as kferrox-docstore serves it (--s3): the index's database and the bucket
// reached and made ready, the folder of uploads in progress taken for this process alone and
// emptied of what a crash left, a first sweep, and the sweep every --sweep-after.

#include "servers/docstore/ServerOptions.h"
#include "servers/docstore/objectstore/ObjectStore.h"
#include "servers/docstore/objectstore/ObjectSweep.h"

#include <memory>

namespace kferrox::servers {
class RequestLog;
}

namespace kferrox::objectstore {

// postgresql://user@host[:port]/db with its password from `passwordFile` or PGPASSWORD. Raises
// kferrox::Exception saying what to write instead.
PgSettings PgSettingsFrom(const QString &url, const QString &passwordFile);

class ServedObjectStore {
public:
    // Raises EStoreError or kferrox::Exception with what stopped the start.
    ServedObjectStore(const ObjectStoreOptions &options, const QString &dataDir,
                      const servers::RequestLog &log);
    ~ServedObjectStore();
    ServedObjectStore(const ServedObjectStore &) = delete;
    ServedObjectStore &operator=(const ServedObjectStore &) = delete;

    ObjectStore &Store() { return *FStore; }
    // "archivos en el bucket B de URL, índice en PostgreSQL u@h:p/db" for the start line.
    QString Describe() const;

private:
    int FLockFd = -1;
    QString FDescription;
    std::unique_ptr<ObjectStore> FStore;
    std::unique_ptr<SweepTimer> FSweeps;
};

} // namespace kferrox::objectstore
