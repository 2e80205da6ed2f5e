#include "servers/common/RequestLog.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace kferrox::servers {

using namespace Qt::StringLiterals;

namespace {

std::mutex gLogMutex;

// Paths and names come from the request: a line break in them must not forge a log line.
QString Printable(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (!c.isPrint())
            c = u'?';
    return out;
}

} // namespace

RequestLog::RequestLog(QString serverName) : FServerName(std::move(serverName)) {}

void RequestLog::Request(const QString &httpMethod, const QString &path, const QString &subject, int status,
                         const QString &outcome, double milliseconds) const
{
    Write(u"%1 %2 %3 %4 %5 %6ms"_s
              .arg(httpMethod, Printable(path), subject.isEmpty() ? u"-"_s : Printable(subject))
              .arg(status)
              .arg(outcome.isEmpty() ? u"-"_s : outcome)
              .arg(milliseconds, 0, 'f', 1));
}

void RequestLog::Info(const QString &message) const
{
    Write(message);
}

void RequestLog::Warning(const QString &message) const
{
    Write(u"warning: "_s + message);
}

void RequestLog::Write(const QString &line) const
{
    const QString stamped =
        u"%1 %2: %3\n"_s.arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), FServerName, line);
    const QByteArray bytes = stamped.toUtf8();
    std::lock_guard lock(gLogMutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace kferrox::servers
