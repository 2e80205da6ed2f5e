/*
 * Rewrites SQL text before it reaches a driver, using a character scan for parameters and patterns
 * for engine blocks. ScanParams alone decides what counts as a parameter, so SqlParamNames and
 * SqlToPositional agree on it. Blocks have to be expanded before the conversion to positions, so
 * that values are bound only for marks that survive.
 */
#include "data/dataset/SqlText.h"

#include "core/Errors.h"

#include <QRegularExpression>

#include <functional>

namespace kferrox {

namespace {

bool IsNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Calls `onParam(start, length, name)` for each parameter outside literals and comments.
void ScanParams(const QString &sql, const std::function<void(qsizetype, qsizetype, const QString &)> &onParam)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            // Quoted literal or identifier; a doubled quote stays inside.
            ++i;
            while (i < n) {
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        // 'it''s :X' is thus one literal, and the :X inside it is not reported.
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps past the closing quote; if there is none, i ends beyond n and the scan stops.
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            while (i < n && sql.at(i) != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            // An unclosed comment takes in the rest of the text.
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == u':') {
            if (i + 1 < n && sql.at(i + 1) == u':') {
                i += 2; // a cast, not a parameter
                continue;
            }
            if (i + 1 < n && IsNameStart(sql.at(i + 1))) {
                qsizetype end = i + 1;
                while (end < n && IsNameChar(sql.at(end)))
                    ++end;
                // The length covers the colon: "A = :ID" reports start 4, length 3 and name "ID".
                onParam(i, end - i, sql.mid(i + 1, end - i - 1));
                i = end;
                continue;
            }
        }
        ++i;
    }
}

} // namespace

QStringList SqlParamNames(const QString &sql)
{
    QStringList names;
    ScanParams(sql, [&](qsizetype, qsizetype, const QString &name) {
        // Names differing only in case are one parameter; ":Id" followed by ":ID" yields just
        // "Id".
        for (const QString &known : std::as_const(names))
            if (known.compare(name, Qt::CaseInsensitive) == 0)
                return;
        names.append(name);
    });
    return names;
}

PositionalSql SqlToPositional(const QString &sql)
{
    PositionalSql result;
    // End of the source text already copied. For "a=:X or b=:X" it moves from 0 to 4 to 12, giving
    // "a=? or b=?" and occurrences X, X.
    qsizetype copied = 0;
    ScanParams(sql, [&](qsizetype start, qsizetype length, const QString &name) {
        result.Text += QStringView(sql).mid(copied, start - copied);
        result.Text += u'?';
        result.Occurrences.append(name);
        copied = start + length;
    });
    result.Text += QStringView(sql).mid(copied);
    return result;
}

QString ExpandConditionalBlocks(const QString &sql, const QString &engine)
{
    static const QRegularExpression open(QStringLiteral("\\{\\s*IF\\s+([A-Za-z0-9_]+)\\s*\\}"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression close(QStringLiteral("\\{\\s*FI\\s*\\}"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype pos = 0;
    while (true) {
        const QRegularExpressionMatch start = open.match(sql, pos);
        if (!start.hasMatch())
            break;
        // Blocks do not nest: the first {fi} after an {IF} closes it.
        const QRegularExpressionMatch end = close.match(sql, start.capturedEnd());
        if (!end.hasMatch())
            throw EDatabaseError(QStringLiteral("El bloque %1 de la sentencia SQL no se cierra con {fi}")
                                     .arg(start.captured(0)));
        // With engine SQLITE, "SELECT A{IF PG}::text{fi} FROM T" becomes "SELECT A FROM T".
        result += QStringView(sql).mid(pos, start.capturedStart() - pos);
        // The name must match apart from case, so {IF PG} is dropped when the engine is
        // "POSTGRES", although SDatabase maps both to the same Qt driver.
        if (start.captured(1).compare(engine, Qt::CaseInsensitive) == 0)
            result += QStringView(sql).mid(start.capturedEnd(), end.capturedStart() - start.capturedEnd());
        pos = end.capturedEnd();
    }
    result += QStringView(sql).mid(pos);
    return result;
}

} // namespace kferrox
