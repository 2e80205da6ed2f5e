#include "servers/docstore/objectstore/StoreHealth.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace kferrox::objectstore {

StoreHealth::StoreHealth(std::function<QString()> probe, std::chrono::milliseconds intervalMs,
                         std::chrono::milliseconds hungMs)
    : FProbe(std::move(probe)), FInterval(intervalMs), FHung(hungMs)
{
}

QString StoreHealth::Unavailable()
{
    {
        std::lock_guard lock(FLock);
        const Clock::time_point now = Clock::now();
        if (FProbing) {
            const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - FStarted);
            if (now - FStarted >= FHung)
                return u"El almacén de documentos no puede atender: la comprobación de su base de datos "
                       u"PostgreSQL y de su almacén de objetos lleva %1 s sin respuesta; revise que ambos "
                       u"estén en marcha y respondan."_s.arg(waited.count());
            return FVerdict;
        }
        if (FProbed && now - FStarted < FInterval)
            return FVerdict;
        FProbing = true;
        FStarted = now;
    }
    QString verdict;
    try {
        verdict = FProbe();
    } catch (const std::exception &error) {
        verdict = u"El almacén de documentos no puede atender: %1"_s.arg(QString::fromUtf8(error.what()));
    }
    std::lock_guard lock(FLock);
    FProbing = false;
    FProbed = true;
    FVerdict = verdict;
    return verdict;
}

} // namespace kferrox::objectstore
