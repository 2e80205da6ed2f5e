#include "servers/appserver/SessionTurns.h"

#include "servers/appserver/WireError.h"

namespace kferrox::appserver {

std::shared_ptr<void> SessionTurns::TakeTurn(const QString &token)
{
    std::unique_lock lock(FTurnsLock);
    if (FInServer >= FRequestCap)
        throw WireError::Busy(QStringLiteral("El servidor de aplicaciones está ocupado con otras peticiones; "
                                             "intente de nuevo en unos segundos."));
    ++FInServer;
    FTurnFreed.wait(lock, [&] { return FRunning.value(token) < kRunningPerSession; });
    ++FRunning[token];
    return std::shared_ptr<void>(nullptr, [this, token](void *) { GiveTurnBack(token); });
}

void SessionTurns::GiveTurnBack(const QString &token)
{
    {
        std::lock_guard lock(FTurnsLock);
        --FInServer;
        const auto running = FRunning.find(token);
        if (running != FRunning.end() && --*running <= 0)
            FRunning.erase(running);
    }
    FTurnFreed.notify_all();
}

} // namespace kferrox::appserver
