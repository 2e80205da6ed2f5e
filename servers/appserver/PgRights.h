#pragma once
// PostgreSQL holds the module's statements to the session's rights by itself. The server logs in
// as the database's owner only for its own work (logins, set-up, the tools); the module's
// statements run on a connection that logs in as the session user's own role, kfu_<tag>_<user
// in hex>, a member of kferrox_modulo and of nothing else. Such a connection cannot become
// anybody else: RESET ROLE goes back to the same role, and SET ROLE or set_config('role') reach
// only kferrox_modulo, which the policies treat the same. kferrox_modulo has:
//  - SELECT on the module's tables (not on the server's own), INSERT/UPDATE/DELETE only where
//    the module writes, and on the programs' own tables UPDATE of the attachment columns;
//  - row-level security on every table with a company column, keyed to session_user: a row is
//    seen and written only when its company is among the user's rights (GN_UEMPR, read live),
//    and a program's table row only when the company's tree definitions name that table.
// A user without companies is no member of kferrox_modulo, so its role reaches no table at all.

#include "servers/appserver/SchemaCatalog.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

namespace kferrox::appserver {

inline const QString kModuleRole = QStringLiteral("kferrox_modulo");

class PgRights {
public:
    // --init-db: the group role, its grants, the policies and their functions, and the secret
    // the session roles' passwords derive from. Throws EDatabaseError.
    static void Install(QSqlDatabase &owner);

    // Whether the owner may manage the session roles and the set-up is there; the text of what
    // is missing otherwise. On success `secret` holds the key of the roles' passwords.
    static QString Check(QSqlDatabase &owner, QByteArray &secret);

    // The login role of `user`'s sessions on this database.
    static QString RoleName(const QString &databaseName, const QString &user);
    // Its password, derived from the database's secret: every server of the database agrees.
    static QString RolePassword(const QByteArray &secret, const QString &role);

    // Creates the role when missing (or sets its password again) and makes it a member of
    // kferrox_modulo exactly when the user has companies. Throws EDatabaseError.
    static void PrepareRole(QSqlDatabase &owner, const QByteArray &secret, const QString &role, bool member,
                            bool resetPassword);
};

} // namespace kferrox::appserver
