#pragma once
// The module's statements reach PostgreSQL by the extended query protocol (libpq's
// PQexecParams) on the connection under Qt's: PostgreSQL parses the text as one statement and
// refuses a second, and the values travel apart from the text, so none is ever written into it
// (nor into the server's log of a failed statement). The result is read whole, as the driver
// reads it, so that a failure of any row is the statement's failure.

#include <QSqlDatabase>
#include <QSqlQuery>

#include <memory>

namespace kferrox::appserver {

// A query over `db` (a QPSQL connection) whose exec() sends `sql`, with its "?" placeholders
// taking the values bound by position.
std::shared_ptr<QSqlQuery> NewPgQuery(QSqlDatabase &db, const QString &sql);

// `sql` with each "?" placeholder written as PostgreSQL's $1, $2, ...; a "?" inside a string,
// a quoted name or a comment, in any of PostgreSQL's quotings, stays as it is.
QString PgPlaceholders(const QString &sql);

} // namespace kferrox::appserver
