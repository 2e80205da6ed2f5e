#include "servers/appserver/StatementDeadline.h"

#include "core/Errors.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>
#include <chrono>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// Steady milliseconds after which this thread's statement is interrupted; 0: none.
thread_local qint64 tDeadline = 0;
std::atomic<int> gTimeoutMs{30000};

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int Interrupt(void *)
{
    return tDeadline != 0 && NowMs() >= tDeadline ? 1 : 0;
}

} // namespace

void SetStatementTimeoutMs(int timeoutMs)
{
    gTimeoutMs = qMax(0, timeoutMs);
}

int StatementTimeoutMs()
{
    return gTimeoutMs;
}

StatementDeadline::StatementDeadline() : FPrevious(tDeadline)
{
    const int timeoutMs = gTimeoutMs;
    tDeadline = timeoutMs > 0 ? NowMs() + timeoutMs : 0;
}

StatementDeadline::~StatementDeadline()
{
    tDeadline = FPrevious;
}

void InstallStatementDeadline(QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw EDatabaseError(u"No se pudo instalar el límite de tiempo de las sentencias de SQLite."_s);
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.data());
    // Looked at every few thousand virtual-machine steps: a fraction of a millisecond.
    sqlite3_progress_handler(connection, 4000, &Interrupt, nullptr);
}

void SetPostgresStatementTimeout(QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(u"SET statement_timeout = %1"_s.arg(int(gTimeoutMs))))
        throw EDatabaseError(query.lastError().text());
}

bool IsStatementTimeout(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    // PostgreSQL's query_canceled; SQLite's SQLITE_INTERRUPT.
    return code == u"57014"_s || code == QString::number(SQLITE_INTERRUPT);
}

QString StatementTimeoutText()
{
    const int timeoutMs = gTimeoutMs;
    return u"La sentencia tardó más de %1 segundos y se canceló (límite --statement-timeout del servidor de "
           u"aplicaciones); restrinja la consulta o pida al administrador un límite mayor."_s.arg(timeoutMs /
                                                                                                  1000);
}

} // namespace kferrox::appserver
