// The importer's road tests, unchanged, against the scaled-out servers: two stores and two
// application servers behind HAProxy, the bytes in Ceph, the rest in PostgreSQL.
#include "tests/cluster/ServidoresCluster.h"

namespace {

const bool gCluster = [] {
    kferrox::test::FerroxServidoresTest::FFabrica = []() -> kferrox::test::FerroxServidores * {
        return new kferrox::test::ServidoresCluster(2, 2);
    };
    return true;
}();

} // namespace
