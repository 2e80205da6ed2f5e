#include "servers/appserver/PgSessionStore.h"

#include "core/Errors.h"
#include "servers/appserver/SqlErrors.h"

#include <QCryptographicHash>
#include <QSqlQuery>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// The advisory lock the logins of every server of the database take in turn to hold the cap.
constexpr qint64 kOpenLock = 0x6b66736573696f;

// Runs a statement kept prepared on the connection; the query is finished once read.
template <typename Read> void Run(QSqlDatabase &db, const QString &sql, const QVariantList &values, Read read)
{
    QSqlError error;
    const std::shared_ptr<QSqlQuery> query = Database::PrepareRepeated(db, sql, QString(), error);
    if (!query)
        throw EDatabaseError(SqlErrorText(error));
    for (int i = 0; i < values.size(); ++i)
        query->bindValue(i, values[i]);
    if (!query->exec()) {
        error = query->lastError();
        query->finish();
        throw EDatabaseError(SqlErrorText(error));
    }
    read(*query);
    query->finish();
}

void Run(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    Run(db, sql, values, [](QSqlQuery &) {});
}

} // namespace

PgSessionStore::PgSessionStore(Database &database, std::chrono::minutes idleLimit, int maxSessions)
    : FDatabase(database),
      FExpirySeconds(std::chrono::duration_cast<std::chrono::seconds>(idleLimit).count() +
                     kTouchStep.count()),
      FMaxSessions(qMax(1, maxSessions))
{
}

QString PgSessionStore::TokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

template <typename Statement> auto PgSessionStore::Retried(Statement statement)
{
    try {
        QSqlDatabase db = FDatabase.Connection();
        return statement(db);
    } catch (const EDatabaseError &) {
        if (!FDatabase.DropBrokenConnections())
            throw;
    }
    QSqlDatabase db = FDatabase.Connection();
    return statement(db);
}

QString PgSessionStore::Open(const Session &session)
{
    return Retried([&](QSqlDatabase &db) {
        // A new token on a second try: the first may have been stored before its connection broke.
        const QString token = NewSessionToken();
        WriteTransaction transaction(FDatabase, db);
        Run(db, u"SELECT pg_advisory_xact_lock(?)"_s, {kOpenLock});
        const QString expired = u"FEC_ULTI < now() - make_interval(secs => %1)"_s.arg(FExpirySeconds);
        Run(db, u"DELETE FROM GN_SESIO WHERE "_s + expired, {});
        qint64 open = 0;
        Run(db, u"SELECT COUNT(*) FROM GN_SESIO"_s, {}, [&](QSqlQuery &query) {
            if (query.next())
                open = query.value(0).toLongLong();
        });
        // Programs that never leave (a crash, a tool that is killed) must not make the table grow
        // with every login: past the cap the sessions idle the longest go.
        if (open >= FMaxSessions)
            Run(db,
                u"DELETE FROM GN_SESIO WHERE HAS_SESI IN (SELECT HAS_SESI FROM GN_SESIO "
                u"ORDER BY FEC_ULTI, FEC_CREA LIMIT ?)"_s,
                {open - FMaxSessions + 1});
        Run(db,
            u"INSERT INTO GN_SESIO (HAS_SESI, COD_USUA, COD_PROG, EMP_SESI, FEC_CREA, FEC_ULTI) "
            u"VALUES (?, ?, ?, ?, clock_timestamp(), clock_timestamp())"_s,
            {TokenHash(token), session.user, session.program, session.company});
        transaction.Commit();
        return token;
    });
}

std::optional<Session> PgSessionStore::Find(const QString &token)
{
    const QString hash = TokenHash(token);
    return Retried([&](QSqlDatabase &db) -> std::optional<Session> {
        std::optional<Session> session;
        bool expired = false;
        bool stale = false;
        Run(db,
            u"SELECT COD_USUA, COD_PROG, EMP_SESI, FEC_ULTI < now() - make_interval(secs => %1), "
            u"FEC_ULTI < now() - make_interval(secs => %2) FROM GN_SESIO WHERE HAS_SESI = ?"_s
                .arg(FExpirySeconds)
                .arg(kTouchStep.count()),
            {hash}, [&](QSqlQuery &query) {
                if (!query.next())
                    return;
                session =
                    Session{query.value(0).toString(), query.value(1).toString(), query.value(2).toInt()};
                expired = query.value(3).toBool();
                stale = query.value(4).toBool();
            });
        if (session && expired) {
            // Unless another server saw it used meanwhile.
            Run(db,
                u"DELETE FROM GN_SESIO WHERE HAS_SESI = ? AND FEC_ULTI < now() - make_interval(secs => %1)"_s
                    .arg(FExpirySeconds),
                {hash});
            return std::nullopt;
        }
        if (session && stale)
            Run(db, u"UPDATE GN_SESIO SET FEC_ULTI = now() WHERE HAS_SESI = ?"_s, {hash});
        return session;
    });
}

void PgSessionStore::SetCompany(const QString &token, int company)
{
    const QString hash = TokenHash(token);
    Retried([&](QSqlDatabase &db) {
        Run(db, u"UPDATE GN_SESIO SET EMP_SESI = ?, FEC_ULTI = now() WHERE HAS_SESI = ?"_s, {company, hash});
    });
}

void PgSessionStore::Close(const QString &token)
{
    const QString hash = TokenHash(token);
    Retried([&](QSqlDatabase &db) { Run(db, u"DELETE FROM GN_SESIO WHERE HAS_SESI = ?"_s, {hash}); });
}

} // namespace kferrox::appserver
