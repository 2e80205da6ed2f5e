#pragma once
// A data change with a long list of values, run on SQLite without Qt's driver in between.
//
// Qt's SQLite driver hands every "?" over to SQLite as a named parameter (":0", ":1"...), and
// SQLite looks each named parameter up in a list while it compiles the statement, so compiling
// one with N values takes time in N squared (10,000 values: a third of a second; 30,000: three
// seconds). Bare "?" placeholders cost SQLite nothing to number. The values are bound as Qt's
// driver binds them, so the rows written are the same either way.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace kferrox::appserver {

// From how many values on a change goes through RunSqliteChangeDirectly: below it, the
// statement is one of those that repeat and stay prepared through Qt.
inline constexpr qsizetype kDirectChangeValues = 256;

// Prepares `text` (one statement, "?" placeholders) on `db`'s connection, binds `values` in
// order and runs it to its end. Throws EDatabaseError with the authorizer's reason or SQLite's
// own text.
void RunSqliteChangeDirectly(QSqlDatabase &db, const QString &text, const QList<QVariant> &values);

} // namespace kferrox::appserver
