#pragma once
// The sessions of a server on PostgreSQL, in the table GN_SESIO, which every server of the
// database shares: a login on one is used, moved to another company and closed on any other,
// and outlives the process that opened it. The table is the server's own (no session role
// reaches it) and holds the SHA-256 of each token, never the token. A lookup is one read by the
// key; the last use is written only when it moved by more than kTouchStep, so a busy session
// does not write on every call, and a session ends between the idle limit and kTouchStep later.
// The cap counts the database's sessions; logins of all servers take their turn for it.

#include "servers/appserver/SessionStore.h"

namespace kferrox::appserver {

class PgSessionStore : public SessionStore {
public:
    static constexpr std::chrono::seconds kTouchStep{30};

    PgSessionStore(Database &database, std::chrono::minutes idleLimit, int maxSessions);

    QString Open(const Session &session) override;
    std::optional<Session> Find(const QString &token) override;
    void SetCompany(const QString &token, int company) override;
    void Close(const QString &token) override;

    // What the table keeps for `token`.
    static QString TokenHash(const QString &token);

private:
    // Runs `statement` on this thread's connection, once more on a fresh one when the database
    // cut the kept connection (a restart): every statement here may be repeated.
    template <typename Statement> auto Retried(Statement statement);

    Database &FDatabase;
    const qint64 FExpirySeconds; // the idle limit plus the step of the last use
    const int FMaxSessions;
};

} // namespace kferrox::appserver
