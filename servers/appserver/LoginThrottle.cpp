#include "servers/appserver/LoginThrottle.h"

#include "core/Errors.h"
#include "servers/appserver/SqlErrors.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

const QString kUser = u"U"_s;
const QString kAddress = u"D"_s;
constexpr qsizetype kKeyLength = 64; // LLA_INTE
// PostgreSQL: the advisory lock the servers of a database take in turn to count a failure.
constexpr qint64 kCountLock = 0x6b66696e74656e;

// Wall-clock time, because the stored values must still make sense after a restart.
qint64 Now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Values bind by position, so their order must follow the question marks. Failures to prepare or
// to run both surface as EDatabaseError.
QSqlQuery Exec(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw EDatabaseError(SqlErrorText(query.lastError()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw EDatabaseError(SqlErrorText(query.lastError()));
    return query;
}

// Rounds up and shows at least 1: 60 seconds give 1, 61 give 2.
QString Minutes(qint64 seconds)
{
    return QString::number(std::max<qint64>(1, (seconds + 59) / 60));
}

} // namespace

LoginThrottle::LoginThrottle(Database &database, std::chrono::seconds lockout)
    : FDatabase(database), FLockout(lockout)
{
}

// A key without a row comes back as all zeros, and Count takes a zero windowStart to mean that no
// row exists.
LoginThrottle::Entry LoginThrottle::Read(QSqlDatabase &db, const QString &kind, const QString &key)
{
    QSqlQuery query =
        Exec(db, u"SELECT NUM_FALL, SEG_FALL, SEG_BLOQ FROM GN_INTEN WHERE TIP_INTE = ? AND LLA_INTE = ?"_s,
             {kind, key.left(kKeyLength)});
    Entry entry;
    if (query.next())
        entry = {query.value(0).toInt(), query.value(1).toLongLong(), query.value(2).toLongLong()};
    return entry;
}

int LoginThrottle::Counting(const Entry &entry, qint64 now)
{
    if (entry.lockedUntil != 0 ? entry.lockedUntil <= now : now - entry.windowStart >= kWindow.count())
        return 0;
    return entry.failures;
}

std::optional<QString> LoginThrottle::Admit(const QString &user, const QString &address)
{
    std::unique_lock lock(FMutex);
    CredentialsAccess access;
    QSqlDatabase db = FDatabase.Connection();
    const QString userKey = user.left(kKeyLength);
    const QString addressKey = address.left(kKeyLength);
    for (;;) {
        const qint64 now = Now();
        const Entry byUser = Read(db, kUser, user);
        if (byUser.lockedUntil > now)
            return u"El usuario %1 está bloqueado por demasiados intentos fallidos de inicio de sesión; "
                   u"intente de nuevo en %2 minuto(s)."_s.arg(user, Minutes(byUser.lockedUntil - now));
        const Entry byAddress = Read(db, kAddress, address);
        if (byAddress.lockedUntil > now)
            return u"Demasiados intentos fallidos de inicio de sesión desde la dirección %1; intente de "
                   u"nuevo "
                   u"en %2 minuto(s)."_s.arg(address, Minutes(byAddress.lockedUntil - now));
        // Should every attempt still being checked fail, would this one be past the limit? Then it
        // waits for them: the lockout they cause, or the success that clears the count, decides.
        const int pendingUser = FPendingUsers.value(userKey);
        const int pendingAddress = FPendingAddresses.value(addressKey);
        if ((pendingUser == 0 || Counting(byUser, now) + pendingUser < kUserFailures) &&
            (pendingAddress == 0 || Counting(byAddress, now) + pendingAddress < kAddressFailures)) {
            ++FPendingUsers[userKey];
            ++FPendingAddresses[addressKey];
            return std::nullopt;
        }
        FSettled.wait(lock);
    }
}

void LoginThrottle::Release(const QString &user, const QString &address)
{
    {
        const std::lock_guard lock(FMutex);
        for (auto [pending, key] : {std::pair{&FPendingUsers, user.left(kKeyLength)},
                                    std::pair{&FPendingAddresses, address.left(kKeyLength)}}) {
            auto it = pending->find(key);
            if (it != pending->end() && --it.value() <= 0)
                pending->erase(it);
        }
    }
    FSettled.notify_all();
}

void LoginThrottle::Count(QSqlDatabase &db, const QString &kind, const QString &key, int limit, qint64 now)
{
    Entry entry = Read(db, kind, key);
    const bool known = entry.windowStart != 0;
    // A window that ran out, or a lockout that ended, starts the count again.
    if (Counting(entry, now) == 0)
        entry = {0, now, 0};
    ++entry.failures;
    if (entry.failures >= limit && entry.lockedUntil == 0)
        entry.lockedUntil = now + FLockout.count();
    const QVariantList values{entry.failures, entry.windowStart, entry.lockedUntil, kind,
                              key.left(kKeyLength)};
    if (known)
        Exec(
            db,
            u"UPDATE GN_INTEN SET NUM_FALL = ?, SEG_FALL = ?, SEG_BLOQ = ? WHERE TIP_INTE = ? AND LLA_INTE = ?"_s,
            values);
    else
        Exec(
            db,
            u"INSERT INTO GN_INTEN (NUM_FALL, SEG_FALL, SEG_BLOQ, TIP_INTE, LLA_INTE) VALUES (?, ?, ?, ?, ?)"_s,
            values);
}

void LoginThrottle::LockCounts(QSqlDatabase &db)
{
    // FMutex holds this process's counts; the other servers of a PostgreSQL database count and
    // clear theirs in the same rows, and wait here for their turn so that none is lost.
    if (FDatabase.Engine() == SqlEngine::PostgreSQL)
        Exec(db, u"SELECT pg_advisory_xact_lock(?)"_s, {kCountLock});
}

void LoginThrottle::Failed(const QString &user, const QString &address)
{
    const std::lock_guard lock(FMutex);
    CredentialsAccess access;
    QSqlDatabase db = FDatabase.Connection();
    const qint64 now = Now();
    WriteTransaction transaction(FDatabase, db);
    LockCounts(db);
    Count(db, kUser, user, kUserFailures, now);
    Count(db, kAddress, address, kAddressFailures, now);
    // Keys nobody tried for a window, and not locked out, are forgotten: guessed user codes
    // do not pile up.
    Exec(db, u"DELETE FROM GN_INTEN WHERE SEG_FALL < ? AND SEG_BLOQ < ?"_s, {now - kWindow.count(), now});
    transaction.Commit();
}

void LoginThrottle::Succeeded(const QString &user)
{
    CredentialsAccess access;
    QSqlDatabase db = FDatabase.Connection();
    // Most logins have no failures to clear: they take neither the throttle's lock nor a writer's
    // turn, so they never wait behind a long write of a session or another login's failure.
    {
        QSqlQuery query(db);
        query.prepare(u"SELECT 1 FROM GN_INTEN WHERE TIP_INTE = ? AND LLA_INTE = ?"_s);
        query.addBindValue(kUser);
        query.addBindValue(user.left(kKeyLength));
        if (!query.exec())
            throw EDatabaseError(SqlErrorText(query.lastError()));
        const bool any = query.next();
        query.finish();
        if (!any)
            return;
    }
    const std::lock_guard lock(FMutex);
    WriteTransaction transaction(FDatabase, db);
    // In turn with the other servers' failures too: one that read the count before this clear
    // would otherwise write it after, to a row that is gone, and be lost.
    LockCounts(db);
    Exec(db, u"DELETE FROM GN_INTEN WHERE TIP_INTE = ? AND LLA_INTE = ?"_s, {kUser, user.left(kKeyLength)});
    transaction.Commit();
}

} // namespace kferrox::appserver
