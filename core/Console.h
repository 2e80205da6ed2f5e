#pragma once
// Reading a secret (a password) from the terminal for the command-line tools.

#include <QString>

#include <optional>

namespace kferrox {

// Shows `prompt` on standard error and reads one line of standard input without echo when it is
// a terminal (a plain line otherwise, for scripts). std::nullopt when the input has ended.
std::optional<QString> ReadSecretLine(const QString &prompt);

} // namespace kferrox
