#pragma once
// --set-password USER: the operator's way to give a user a new password. The password is read
// from standard input (without echo on a terminal), never from the command line.

#include "servers/appserver/Database.h"

namespace kferrox::appserver {

// Stores the salted hash of the password read from standard input. Prints what went wrong and
// returns false when the user does not exist or the input is empty.
bool SetPasswordFromInput(Database &database, const QString &user);

// Stores the salted hash of `password` for `user` (who must exist in GN_USUAR).
void SetPassword(Database &database, const QString &user, const QString &password);

} // namespace kferrox::appserver
