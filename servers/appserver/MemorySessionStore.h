#pragma once
// The sessions of a server on SQLite, in its memory: they end with the process.

#include "servers/appserver/SessionStore.h"

#include <QHash>

#include <mutex>

namespace kferrox::appserver {

class MemorySessionStore : public SessionStore {
public:
    using Clock = std::chrono::steady_clock;

    MemorySessionStore(std::chrono::minutes idleLimit, int maxSessions);

    QString Open(const Session &session) override;
    std::optional<Session> Find(const QString &token) override;
    void SetCompany(const QString &token, int company) override;
    void Close(const QString &token) override;

private:
    struct Entry {
        Session session;
        Clock::time_point lastUse;
    };
    void DropExpired(Clock::time_point now);
    void DropLeastRecentlyUsed();

    std::mutex FMutex;
    QHash<QString, Entry> FSessions;
    std::chrono::minutes FIdleLimit;
    int FMaxSessions;
};

} // namespace kferrox::appserver
