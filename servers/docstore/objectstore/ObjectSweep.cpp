#include "servers/docstore/objectstore/ObjectSweep.h"

#include "servers/common/RequestLog.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace kferrox::objectstore {

void SweepAndLog(ObjectStore &store, qint64 graceMs, const servers::RequestLog &log)
{
    ObjectStore::SweepSummary summary;
    try {
        summary = store.Sweep(graceMs);
    } catch (const std::exception &error) {
        log.Warning(u"no se pudieron retirar los objetos pendientes (se intentará de nuevo): %1"_s.arg(
            QString::fromUtf8(error.what())));
        return;
    }
    QStringList uploads, removals;
    for (const PendingObject &pending : summary.Removed)
        (pending.Why == PendingWhy::Upload ? uploads : removals).append(pending.ObjectKey);
    if (!uploads.isEmpty())
        log.Info(
            u"%1 objetos de subidas que no llegaron a registrarse (nunca se respondieron como guardados) "
            u"retirados: %2"_s.arg(uploads.size())
                .arg(uploads.mid(0, 20).join(u", "_s)));
    if (!removals.isEmpty())
        log.Info(u"%1 objetos de archivos eliminados retirados: %2"_s.arg(removals.size())
                     .arg(removals.mid(0, 20).join(u", "_s)));
    if (!summary.Failed.isEmpty())
        log.Warning(u"%1 objetos pendientes no se pudieron retirar (se intentará de nuevo): %2"_s
                        .arg(summary.Failed.size())
                        .arg(summary.Failed.mid(0, 5).join(u"; "_s)));
}

SweepTimer::SweepTimer(ObjectStore &store, qint64 graceMs, const servers::RequestLog &log)
    : FStore(store), FGraceMs(graceMs), FLog(log)
{
    FThread = std::thread([this] {
        std::unique_lock locker(FLock);
        while (!FWake.wait_for(locker, std::chrono::milliseconds(FGraceMs), [&] { return FStop; })) {
            locker.unlock();
            SweepAndLog(FStore, FGraceMs, FLog);
            locker.lock();
        }
    });
}

SweepTimer::~SweepTimer()
{
    {
        std::lock_guard locker(FLock);
        FStop = true;
    }
    FWake.notify_all();
    FThread.join();
}

} // namespace kferrox::objectstore
