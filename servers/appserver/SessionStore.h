#pragma once
// The sessions ProgramLogin opens. A session is known by a random 128-bit token; every later
// call carries it. Sessions end when the program leaves (ActualizarSalidas), after a time
// without calls, or, when a login finds the store full, as the one idle the longest. At most
// kRunningPerSession requests of one session run at once, the others wait their turn; and the
// requests of sessions, running or waiting, never take more workers than the cap, so logins and
// session checks always find one.

#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace kferrox::appserver {

struct Session {
    QString user;    // GN_USUAR.COD_USUA, trimmed
    QString program; // as the login named it
    int company = 0; // the current company (AsignaEmpresa)
};

class SessionStore {
public:
    using Clock = std::chrono::steady_clock;

    SessionStore(std::chrono::minutes idleLimit, int maxSessions);

    QString Open(const Session &session);
    // The session of `token`, when it exists and was used within the idle limit; each
    // successful lookup counts as use.
    std::optional<Session> Find(const QString &token);
    void SetCompany(const QString &token, int company);
    void Close(const QString &token);

    static constexpr int kRunningPerSession = 4;
    // How many requests of sessions may be in the server at once (running or waiting).
    void SetRequestCap(int cap) { FRequestCap = cap; }
    // A turn of `token`'s requests, held while the returned object lives; waits while
    // kRunningPerSession of them run. Raises WireError::Busy when the cap is reached.
    std::shared_ptr<void> TakeTurn(const QString &token);

private:
    struct Entry {
        Session session;
        Clock::time_point lastUse;
    };
    void DropExpired(Clock::time_point now);
    void DropLeastRecentlyUsed();

    void GiveTurnBack(const QString &token);

    std::mutex FMutex;
    QHash<QString, Entry> FSessions;
    std::chrono::minutes FIdleLimit;
    std::mutex FTurnsLock;
    std::condition_variable FTurnFreed;
    QHash<QString, int> FRunning; // requests running, by session token
    int FInServer = 0;            // requests of sessions running or waiting
    int FRequestCap = 12;
    int FMaxSessions;
};

} // namespace kferrox::appserver
