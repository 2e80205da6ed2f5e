#pragma once
// The sessions ProgramLogin opens. A session is known by a random 128-bit token; every later
// call carries it. Sessions end when the program leaves (ActualizarSalidas), after a time
// without calls, or, when a login finds the store full, as the one idle the longest.

#include <QHash>
#include <QString>

#include <chrono>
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
