#include "servers/appserver/MemorySessionStore.h"

namespace kferrox::appserver {

MemorySessionStore::MemorySessionStore(std::chrono::minutes idleLimit, int maxSessions)
    : FIdleLimit(idleLimit), FMaxSessions(qMax(1, maxSessions))
{
}

QString MemorySessionStore::Open(const Session &session)
{
    const QString token = NewSessionToken();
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

std::optional<Session> MemorySessionStore::Find(const QString &token)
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

void MemorySessionStore::SetCompany(const QString &token, int company)
{
    std::lock_guard lock(FMutex);
    auto it = FSessions.find(token);
    if (it != FSessions.end())
        it->session.company = company;
}

void MemorySessionStore::Close(const QString &token)
{
    std::lock_guard lock(FMutex);
    FSessions.remove(token);
}

void MemorySessionStore::DropLeastRecentlyUsed()
{
    auto oldest = FSessions.begin();
    for (auto it = FSessions.begin(); it != FSessions.end(); ++it)
        if (it->lastUse < oldest->lastUse)
            oldest = it;
    FSessions.erase(oldest);
}

void MemorySessionStore::DropExpired(Clock::time_point now)
{
    for (auto it = FSessions.begin(); it != FSessions.end();)
        it = now - it->lastUse > FIdleLimit ? FSessions.erase(it) : std::next(it);
}

} // namespace kferrox::appserver
