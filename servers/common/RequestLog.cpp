/*
 * Writes the server's log to standard error, one prefixed line at a time. Every message ends in
 * Write, which picks the prefix and sends the whole text out under one process-wide lock. Escaped
 * keeps text that clients supply on a single line; Info and Warning pass their message on without
 * it.
 */
#include "servers/common/RequestLog.h"

#include "core/Console.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace kferrox::servers {

using namespace Qt::StringLiterals;

namespace {

// Global rather than a member, because every RequestLog shares the same stderr.
std::mutex gLogMutex;

// syslog(3) priorities.
constexpr int kInfo = 6;
constexpr int kWarning = 4;

} // namespace

// systemd sets JOURNAL_STREAM when output goes to its journal, which stamps the time itself and
// reads a leading <6> or <4> as the priority.
RequestLog::RequestLog(QString serverName)
    : FServerName(std::move(serverName)), FJournal(!qEnvironmentVariableIsEmpty("JOURNAL_STREAM"))
{
}

QString RequestLog::Escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Doubling the backslash keeps a typed \n distinct from an escaped line break.
        if (c == u'\\')
            out += u"\\\\"_s;
        else if (c == u'\n')
            out += u"\\n"_s;
        else if (c == u'\r')
            out += u"\\r"_s;
        else if (c == u'\t')
            out += u"\\t"_s;
        else if (c.unicode() < 0x80 && !c.isPrint())
            out += u"\\x%1"_s.arg(uint(c.unicode()), 2, 16, QChar(u'0'));
        else if ((!c.isPrint() && !c.isSurrogate()) || c.category() == QChar::Separator_Line ||
                 c.category() == QChar::Separator_Paragraph)
            out += u"\\u%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out;
}

void RequestLog::RequestLine(const QString &line) const
{
    Write(kInfo, Escaped(line));
}

void RequestLog::Request(const QString &httpMethod, const QString &path, const QString &subject, int status,
                         const QString &outcome, double milliseconds) const
{
    Write(kInfo, u"%1 %2 %3 %4 %5 %6ms"_s
                     .arg(httpMethod, Escaped(path), subject.isEmpty() ? u"-"_s : Escaped(subject))
                     .arg(status)
                     .arg(outcome.isEmpty() ? u"-"_s : Escaped(outcome))
                     .arg(milliseconds, 0, 'f', 1));
}

void RequestLog::Info(const QString &message) const
{
    Write(kInfo, message);
}

void RequestLog::Warning(const QString &message) const
{
    Write(kWarning, u"aviso: "_s + message);
}

void RequestLog::Write(int priority, const QString &line) const
{
    // The suite's line breaks (a lone CR) become lines of their own, each with the prefix, so
    // that no part of a message loses its time, its server or its priority.
    const QString prefix =
        FJournal ? u"<%1>%2: "_s.arg(priority).arg(FServerName)
                 : u"%1 %2: "_s.arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), FServerName);
    QString stamped;
    for (const QString &part : ForTerminal(line).split(u'\n'))
        stamped += prefix + part + u'\n';
    // Converted before locking, then written in one call, so lines of one message stay together.
    const QByteArray bytes = stamped.toUtf8();
    std::lock_guard lock(gLogMutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace kferrox::servers
