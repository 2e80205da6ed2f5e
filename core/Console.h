#pragma once
// The terminal side of the command-line programs: writing messages and reading a secret.

#include <QString>

#include <cstdio>
#include <optional>

namespace kferrox {

// The suite's messages break lines with a lone carriage return, which a terminal or a log
// shows as one run-on line: every CR, CR LF and LF becomes one LF. The windows keep the
// original texts; only what goes to a stream passes through here.
QString ForTerminal(const QString &text);

// The system's own error texts (strerror's, which Qt's errorString() repeats) in Spanish,
// so that one program speaks one language. Unknown texts stay as they are.
QString SpanishSystemErrors(const QString &text);

// Writes `text` (as ForTerminal gives it, UTF-8) and a line break, then flushes: a log line
// reaches a pipe or journald when it is made.
void PrintLine(FILE *stream, const QString &text);

// Shows `prompt` on standard error and reads one line of standard input without echo when it is
// a terminal (a plain line otherwise, for scripts). std::nullopt when the input has ended.
std::optional<QString> ReadSecretLine(const QString &prompt);

} // namespace kferrox
