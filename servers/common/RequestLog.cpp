#include "servers/common/RequestLog.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace kferrox::servers {

using namespace Qt::StringLiterals;

namespace {
std::mutex gLogMutex;
}

RequestLog::RequestLog(QString serverName) : FServerName(std::move(serverName)) {}

void RequestLog::Request(const QString &httpMethod, const QString &path, const QString &subject, int status,
                         const QString &outcome, double milliseconds) const
{
    Write(u"%1 %2 %3 %4 %5 %6ms"_s.arg(httpMethod, path, subject.isEmpty() ? u"-"_s : subject)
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
