#pragma once
// Failed logins, counted in GN_INTEN so that a lockout outlives a restart. A user code with
// kUserFailures failures inside the window is locked out for the lockout period, the right
// password included; a client address with kAddressFailures failures inside the window is
// locked out likewise, whatever user it names. A success clears the user's count, never the
// address's: one known account must not buy unlimited guesses at the others.
// Several servers of one PostgreSQL database count in the same rows, each failure and each
// clear in its turn.
// The attempts still being checked (Admit) are known per process: guesses sent at once to n
// servers are held to n times the limit before the lockout is written, guesses in a row to the
// limit itself.

#include "servers/appserver/Database.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace kferrox::appserver {

class LoginThrottle {
public:
    static constexpr int kUserFailures = 5;
    static constexpr int kAddressFailures = 20;
    static constexpr std::chrono::seconds kWindow{15 * 60};

    LoginThrottle(Database &database, std::chrono::seconds lockout);

    // The refusal text when `user` or `address` is locked out now; otherwise the attempt is let in
    // and counted as still being checked until Release. An attempt that would pass the limit
    // should those all fail waits for them first, so guesses sent at once are held to the same
    // limit as guesses in a row, and logins that succeed go through.
    std::optional<QString> Admit(const QString &user, const QString &address);
    // Ends an attempt Admit let in, after its Failed or Succeeded.
    void Release(const QString &user, const QString &address);
    void Failed(const QString &user, const QString &address);
    void Succeeded(const QString &user);

private:
    struct Entry {
        int failures = 0;
        qint64 windowStart = 0;
        qint64 lockedUntil = 0;
    };
    Entry Read(QSqlDatabase &db, const QString &kind, const QString &key);
    // The failures that still count at `now`: none once the window or the lockout ran out.
    static int Counting(const Entry &entry, qint64 now);
    // In a write transaction: the turn of every server of the database to change the counts.
    void LockCounts(QSqlDatabase &db);
    void Count(QSqlDatabase &db, const QString &kind, const QString &key, int limit, qint64 now);

    Database &FDatabase;
    const std::chrono::seconds FLockout;
    std::mutex FMutex; // one read-modify-write at a time
    // Attempts let in and not yet released, by user and by address (under FMutex).
    QHash<QString, int> FPendingUsers;
    QHash<QString, int> FPendingAddresses;
    std::condition_variable FSettled; // an attempt was released
};

} // namespace kferrox::appserver
