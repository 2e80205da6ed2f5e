#pragma once
// How long one of the module's statements may run (--statement-timeout). PostgreSQL cancels it by
// its own statement_timeout, set on every session connection; SQLite by a progress handler on
// every connection that interrupts a statement of this thread once its deadline has passed. The
// deadline runs while a StatementDeadline lives: the module's statements, never the server's own.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace kferrox::appserver {

// The server's limit, milliseconds (0: none); set once at start.
void SetStatementTimeoutMs(int timeoutMs);
int StatementTimeoutMs();

class StatementDeadline {
public:
    // The server's limit from now; none when it has none.
    StatementDeadline();
    ~StatementDeadline();
    StatementDeadline(const StatementDeadline &) = delete;
    StatementDeadline &operator=(const StatementDeadline &) = delete;

private:
    qint64 FPrevious;
};

// SQLite: the progress handler that keeps this thread's deadline, on `db`.
void InstallStatementDeadline(QSqlDatabase &db);
// PostgreSQL: cancels every statement of `db` that runs longer than the server's limit.
void SetPostgresStatementTimeout(QSqlDatabase &db);

// True for a statement the deadline (or PostgreSQL's statement_timeout) cancelled.
bool IsStatementTimeout(const QSqlError &error);
// What the module is told about it.
QString StatementTimeoutText();

} // namespace kferrox::appserver
