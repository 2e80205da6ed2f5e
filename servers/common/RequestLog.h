#pragma once
// The request log of a reference server: one line per request on standard error, with the
// time, the HTTP method and path, what was asked (a provider, a method, an operation), the
// status, the outcome and the duration. Bodies, tokens and parameter values are never written;
// characters of the path and the names that do not print are written as "?".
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
    // Start-up, shutdown and warnings.
    void Info(const QString &message) const;
    void Warning(const QString &message) const;

private:
    void Write(int priority, const QString &line) const;
    QString FServerName;
    bool FJournal = false;
};

} // namespace kferrox::servers
