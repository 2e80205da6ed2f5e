#pragma once
// The sessions ProgramLogin opens. A session is known by a random 128-bit token; every later
// call carries it. Sessions end when the program leaves (ActualizarSalidas), after a time
// without calls, or, when a login finds the store full, as the one idle the longest. SQLite
// keeps them in the server's memory (MemorySessionStore); PostgreSQL in the database
// (PgSessionStore), so that any server of the database answers any session.

#include "servers/appserver/Database.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace kferrox::appserver {

struct Session {
    QString user;    // GN_USUAR.COD_USUA, trimmed
    QString program; // as the login named it
    int company = 0; // the current company (AsignaEmpresa)
};

class SessionStore {
public:
    virtual ~SessionStore() = default;

    virtual QString Open(const Session &session) = 0;
    // The session of `token`, when it exists and was used within the idle limit; each
    // successful lookup counts as use.
    virtual std::optional<Session> Find(const QString &token) = 0;
    virtual void SetCompany(const QString &token, int company) = 0;
    virtual void Close(const QString &token) = 0;
};

// A new session token: 128 random bits as hex text.
QString NewSessionToken();

// The store of `database`'s engine.
std::unique_ptr<SessionStore> MakeSessionStore(Database &database, std::chrono::minutes idleLimit,
                                               int maxSessions);

} // namespace kferrox::appserver
