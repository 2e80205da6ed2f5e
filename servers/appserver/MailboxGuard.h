#pragma once
// Users' mailbox passwords (GN_USUAR.PAS_MBOX) are for the session's own user only: the notes
// send their mail with it, nobody else may read it. Queries see GN_USUAR through a derived
// table in which PAS_MBOX is null on every row but the session user's; data changes may assign
// PAS_MBOX but not read it (a write could otherwise copy it where anybody reads, or probe it).

#include "servers/appserver/SqlTokenizer.h"

#include <QString>
#include <QStringList>

namespace kferrox::appserver {

inline const QString kUsersTable = QStringLiteral("GN_USUAR");
inline const QString kMailboxPasswordColumn = QStringLiteral("PAS_MBOX");
// GN_USUAR with PAS_MBOX on the session user's row alone, made by the database for each session
// (SqliteGuard, PgRights): the sessions may not read the column itself.
inline const QString kMailboxView = QStringLiteral("kf_usuar");

// Rewrites every reference to GN_USUAR as a table (plain, bracketed or schema-qualified) in
// the module's SQL. `columns` are GN_USUAR's columns in order; `sessionUserParameter` names the
// parameter the server binds to the session's user. The text keeps the module's dialect.
// Throws EDatabaseError for text the tokenizer cannot cut.
// `source` is what the derived table reads: the view that already shows only the session user's
// password (kMailboxView), or GN_USUAR itself.
// `quoting`: how the engine's text quotes (SqlTokenizer), so that the rewrite cuts it as the
// dialect step will.
QString GuardMailboxQuery(const QString &sql, const QStringList &columns, const QString &sessionUserParameter,
                          const QString &source = kUsersTable, SqlQuoting quoting = SqlQuoting::Suite);

// Throws EDatabaseError when a data change reads PAS_MBOX: anywhere but as the column assigned
// by the SET of an UPDATE of GN_USUAR or named in the column list of an INSERT INTO GN_USUAR.
void CheckMailboxWrite(const QString &sql, SqlQuoting quoting = SqlQuoting::Suite);

} // namespace kferrox::appserver
