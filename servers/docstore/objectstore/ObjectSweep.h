#pragma once
// The sweep of a running object store: once at start and then every period, it removes the
// objects of removals not finished and of uploads a crash cut between their object and their row
// (their intent older than the grace period), and logs what it removed.

#include "servers/docstore/objectstore/ObjectStore.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kferrox::servers {
class RequestLog;
}

namespace kferrox::objectstore {

// One sweep, logged.
void SweepAndLog(ObjectStore &store, qint64 graceMs, const servers::RequestLog &log);

class SweepTimer {
public:
    // Sweeps every `graceMs` (also the grace period) on a thread of its own, until it goes.
    SweepTimer(ObjectStore &store, qint64 graceMs, const servers::RequestLog &log);
    ~SweepTimer();
    SweepTimer(const SweepTimer &) = delete;
    SweepTimer &operator=(const SweepTimer &) = delete;

private:
    ObjectStore &FStore;
    const qint64 FGraceMs;
    const servers::RequestLog &FLog;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FThread;
};

} // namespace kferrox::objectstore
