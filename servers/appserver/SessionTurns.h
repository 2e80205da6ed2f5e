#pragma once
// The turns of the sessions' requests in this process. At most kRunningPerSession requests of
// one session run at once, the others wait their turn; and the requests of sessions, running or
// waiting, never take more workers than the cap, so logins and session checks always find one.
// Both limits hold per process: each server behind a load balancer keeps its own.

#include <QHash>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace kferrox::appserver {

class SessionTurns {
public:
    static constexpr int kRunningPerSession = 4;
    // How many requests of sessions may be in the server at once (running or waiting).
    void SetRequestCap(int cap) { FRequestCap = cap; }
    // A turn of `token`'s requests, held while the returned object lives; waits while
    // kRunningPerSession of them run. Raises WireError::Busy when the cap is reached.
    std::shared_ptr<void> TakeTurn(const QString &token);

private:
    void GiveTurnBack(const QString &token);

    std::mutex FTurnsLock;
    std::condition_variable FTurnFreed;
    QHash<QString, int> FRunning; // requests running, by session token
    int FInServer = 0;            // requests of sessions running or waiting
    int FRequestCap = 12;
};

} // namespace kferrox::appserver
