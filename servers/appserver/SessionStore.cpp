#include "servers/appserver/SessionStore.h"

#include "core/Errors.h"
#include "servers/appserver/WireError.h"

#include <openssl/rand.h>

namespace kferrox::appserver {

namespace {

QString RandomToken()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw EOutOfResources(QStringLiteral("No hay entropía para abrir una sesión."));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

} // namespace

SessionStore::SessionStore(std::chrono::minutes idleLimit, int maxSessions)
    : FIdleLimit(idleLimit), FMaxSessions(qMax(1, maxSessions))
{
}

QString SessionStore::Open(const Session &session)
{
    const QString token = RandomToken();
    std::lock_guard lock(FMutex);
    const auto now = Clock::now();
    DropExpired(now);
    // Programs that never leave (a crash, a tool that is killed) must not make the server grow
    // with every login: past the cap the session idle the longest goes.
    while (FSessions.size() >= FMaxSessions)
        DropLeastRecentlyUsed();
    FSessions.insert(token, Entry{session, now});
    return token;
}

std::optional<Session> SessionStore::Find(const QString &token)
{
    std::lock_guard lock(FMutex);
    const auto now = Clock::now();
    auto it = FSessions.find(token);
    if (it == FSessions.end())
        return std::nullopt;
    if (now - it->lastUse > FIdleLimit) {
        FSessions.erase(it);
        return std::nullopt;
    }
    it->lastUse = now;
    return it->session;
}

void SessionStore::SetCompany(const QString &token, int company)
{
    std::lock_guard lock(FMutex);
    auto it = FSessions.find(token);
    if (it != FSessions.end())
        it->session.company = company;
}

void SessionStore::Close(const QString &token)
{
    std::lock_guard lock(FMutex);
    FSessions.remove(token);
}

std::shared_ptr<void> SessionStore::TakeTurn(const QString &token)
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

void SessionStore::GiveTurnBack(const QString &token)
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

void SessionStore::DropLeastRecentlyUsed()
{
    auto oldest = FSessions.begin();
    for (auto it = FSessions.begin(); it != FSessions.end(); ++it)
        if (it->lastUse < oldest->lastUse)
            oldest = it;
    FSessions.erase(oldest);
}

void SessionStore::DropExpired(Clock::time_point now)
{
    for (auto it = FSessions.begin(); it != FSessions.end();)
        it = now - it->lastUse > FIdleLimit ? FSessions.erase(it) : std::next(it);
}

} // namespace kferrox::appserver
