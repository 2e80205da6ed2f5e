#pragma once
// --set-password USER: the operator's way to give a user a new password. The password is read
// from standard input (without echo on a terminal), never from the command line.

#include "servers/appserver/Database.h"

namespace kferrox::appserver {

// The password policy: at least kMinimumPasswordLength characters and not the user's own
// code (compared without regard to case or surrounding blanks). The reason a password is
// refused, or an empty text when it may be used.
inline constexpr int kMinimumPasswordLength = 10;
QString PasswordPolicyProblem(const QString &user, const QString &password);

// Reads the password from standard input (twice on a terminal, to catch a typing mistake),
// checks it against the policy and stores its salted hash. Raises Exception with the reason
// when the password is refused, the user does not exist or the input is empty; nothing is
// changed then.
void SetPasswordFromInput(Database &database, const QString &user);

// Stores the salted hash of `password` for `user` (who must exist in GN_USUAR).
void SetPassword(Database &database, const QString &user, const QString &password);

} // namespace kferrox::appserver
