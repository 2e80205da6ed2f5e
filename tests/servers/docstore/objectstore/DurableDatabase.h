#pragma once
// A cluster of the test's own with a database that commits synchronously, for tests that
// restart PostgreSQL under a store: the test clusters commit asynchronously (a crash may lose the
// last commits), a store's database does not.

#include "tests/support/PgCluster.h"

namespace kferrox::test {

inline bool StartWithDurableDatabase(PgCluster &cluster, const QString &database, QString *error)
{
    return cluster.Start(error) && cluster.CreateDatabase(database, error) &&
           cluster.RunSql(database,
                          {QStringLiteral("ALTER DATABASE %1 SET synchronous_commit = on").arg(database)},
                          error);
}

} // namespace kferrox::test
