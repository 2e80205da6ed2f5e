#pragma once
// The request log of a reference server: one line per request on standard error, with the
// time, the HTTP method and path, what was asked (a provider, a method, an operation), the
// status, the outcome and the duration. Bodies, tokens and parameter values are never written.
// A request line never carries a line break or another control character from a request: they
// are written as escapes (\n, \r, \t, \x1b, \u2028; a backslash as \\), so that nothing a
// client sends can forge a log line or move a terminal.
//
// Under systemd (JOURNAL_STREAM set: standard error is the journal) a line carries the
// syslog priority prefix ("<6>", "<4>") instead of a time stamp: journald stamps every line
// itself and keeps the priority, so `journalctl -p warning` finds the warnings.

#include <QString>

namespace kferrox::servers {

class RequestLog {
public:
    explicit RequestLog(QString serverName);

    void Request(const QString &httpMethod, const QString &path, const QString &subject, int status,
                 const QString &outcome, double milliseconds) const;
    // A request's line composed by the server itself (with request values in it): one line, escaped.
    void RequestLine(const QString &line) const;
    // `text` with every character that does not print written as an escape.
    static QString Escaped(const QString &text);
    // Start-up, shutdown and warnings.
    void Info(const QString &message) const;
    void Warning(const QString &message) const;

private:
    void Write(int priority, const QString &line) const;
    QString FServerName;
    bool FJournal = false;
};

} // namespace kferrox::servers
