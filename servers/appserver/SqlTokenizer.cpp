#include "servers/appserver/SqlTokenizer.h"

#include "core/Errors.h"

namespace kferrox::appserver {

namespace {

// Digits and "$" can continue a word but not start one.
bool IsWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'@' || c == u'#';
}

bool IsWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
}

// The position is counted from zero in the code and from one in the message.
[[noreturn]] void Fail(const QString &what, qsizetype position)
{
    throw EDatabaseError(QStringLiteral("Texto SQL inválido: %1 (posición %2).").arg(what).arg(position + 1));
}

// A quoted run that ends at the next unescaped `quote`; a doubled quote stands for one.
QString ReadQuoted(const QString &sql, qsizetype &i, QChar quote, const QString &what)
{
    // Kept so that an unterminated string is reported where it opens, not at the end of the text.
    const qsizetype start = i;
    QString value;
    ++i;
    while (true) {
        if (i >= sql.size())
            Fail(what, start);
        if (sql[i] == quote) {
            // 'it''s' gives it's. The empty string '' ends at once, because its opening quote was
            // passed before the loop.
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                value += quote;
                i += 2;
                continue;
            }
            ++i;
            return value;
        }
        value += sql[i++];
    }
}

// E'...': a backslash escapes the next character, a doubled quote stands for one.
QString ReadEscapeString(const QString &sql, qsizetype &i)
{
    const qsizetype start = i;
    QString value;
    i += 2;
    while (true) {
        if (i >= sql.size())
            Fail(QStringLiteral("cadena sin cerrar"), start);
        const QChar c = sql[i];
        if (c == u'\\' && i + 1 < sql.size()) {
            const QChar e = sql[i + 1];
            value += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e == u'r' ? QChar(u'\r') : e;
            i += 2;
            continue;
        }
        if (c == u'\'') {
            if (i + 1 < sql.size() && sql[i + 1] == u'\'') {
                value += c;
                i += 2;
                continue;
            }
            ++i;
            return value;
        }
        value += c;
        ++i;
    }
}

// U&'...' and U&"...": \XXXX and \+XXXXXX stand for a code point, \\ for a backslash.
QString DecodeUnicodeEscapes(const QString &text, qsizetype position)
{
    QString value;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            value += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'\\') {
            value += u'\\';
            ++i;
            continue;
        }
        const bool wide = i + 1 < text.size() && text[i + 1] == u'+';
        const qsizetype digits = wide ? 6 : 4;
        const qsizetype from = i + (wide ? 2 : 1);
        bool ok = from + digits <= text.size();
        const uint code = ok ? text.mid(from, digits).toUInt(&ok, 16) : 0;
        if (!ok || code > 0x10FFFF)
            Fail(QStringLiteral("escape Unicode inválido"), position);
        value += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        i = from + digits - 1;
    }
    return value;
}

// $tag$ at `i` (tag empty or a name), or an empty string when `i` starts no dollar quote.
QString DollarTag(const QString &sql, qsizetype i)
{
    qsizetype j = i + 1;
    if (j < sql.size() && (sql[j].isLetter() || sql[j] == u'_')) {
        while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
            ++j;
    }
    if (j < sql.size() && sql[j] == u'$')
        return sql.mid(i, j + 1 - i);
    return {};
}

} // namespace

// Bracketed names and strings have other types, so [SELECT] never counts as the keyword.
bool SqlToken::IsWord(QStringView keyword) const
{
    return type == Type::Word && text.compare(keyword, Qt::CaseInsensitive) == 0;
}

SqlTokens TokenizeSql(const QString &sql, SqlQuoting quoting)
{
    using T = SqlToken::Type;
    SqlTokens tokens;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    qsizetype begin = 0;
    auto add = [&](T type, QString text) {
        tokens.append(SqlToken{type, std::move(text), QString(), begin});
    };
    auto addRaw = [&](T type, QString text) {
        tokens.append(SqlToken{type, std::move(text), sql.mid(begin, i - begin), begin});
    };
    const bool postgres = quoting == SqlQuoting::PostgreSQL;

    while (i < n) {
        begin = i;
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        const QChar third = i + 2 < n ? sql[i + 2] : QChar();
        if (postgres && (c == u'e' || c == u'E') && next == u'\'') {
            QString value = ReadEscapeString(sql, i);
            addRaw(T::String, std::move(value));
        } else if (postgres && (c == u'u' || c == u'U') && next == u'&' &&
                   (third == u'\'' || third == u'"')) {
            i += 2;
            const QString written = ReadQuoted(sql, i, third, QStringLiteral("cadena sin cerrar"));
            const qsizetype after = i;
            while (i < n && sql[i].isSpace())
                ++i;
            if (sql.mid(i, 7).compare(QStringLiteral("UESCAPE"), Qt::CaseInsensitive) == 0)
                Fail(QStringLiteral("UESCAPE no se admite"), i);
            i = after;
            addRaw(third == u'"' ? T::Identifier : T::String, DecodeUnicodeEscapes(written, begin));
        } else if (postgres && c == u'$' && !DollarTag(sql, i).isEmpty()) {
            const QString tag = DollarTag(sql, i);
            const qsizetype end = sql.indexOf(tag, i + tag.size());
            if (end < 0)
                Fail(QStringLiteral("cadena entre %1 sin cerrar").arg(tag), i);
            const QString value = sql.mid(i + tag.size(), end - i - tag.size());
            i = end + tag.size();
            addRaw(T::String, value);
        } else if (postgres && c == u'/' && next == u'*') {
            // PostgreSQL's comments nest.
            int depth = 0;
            do {
                if (i + 1 < n && sql[i] == u'/' && sql[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (i + 1 < n && sql[i] == u'*' && sql[i + 1] == u'/') {
                    --depth;
                    i += 2;
                } else if (i < n) {
                    ++i;
                } else {
                    Fail(QStringLiteral("comentario sin cerrar"), begin);
                }
            } while (depth > 0);
            add(T::Space, sql.mid(begin, i - begin));
        } else if (c.isSpace()) {
            const qsizetype start = i;
            while (i < n && sql[i].isSpace())
                ++i;
            add(T::Space, sql.mid(start, i - start));
        } else if (c == u'-' && next == u'-') {
            const qsizetype start = i;
            while (i < n && sql[i] != u'\n')
                ++i;
            add(T::Space, sql.mid(start, i - start));
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                Fail(QStringLiteral("comentario sin cerrar"), i);
            add(T::Space, sql.mid(i, end + 2 - i));
            i = end + 2;
        } else if (c == u'\'') {
            add(T::String, ReadQuoted(sql, i, u'\'', QStringLiteral("cadena sin cerrar")));
        } else if (c == u'"') {
            // The suite's engines run with quoted identifiers off: "text" is a string constant.
            add(T::String, ReadQuoted(sql, i, u'"', QStringLiteral("cadena sin cerrar")));
        } else if (c == u'[') {
            const qsizetype end = sql.indexOf(u']', i + 1);
            if (end < 0)
                Fail(QStringLiteral("identificador entre corchetes sin cerrar"), i);
            add(T::Identifier, sql.mid(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == u'{') {
            const qsizetype end = sql.indexOf(u'}', i + 1);
            if (end < 0)
                Fail(QStringLiteral("bloque condicional sin cerrar"), i);
            add(T::Directive, sql.mid(i + 1, end - i - 1).simplified());
            i = end + 1;
        } else if (c == u':' && next == u':') {
            add(T::Operator, QStringLiteral("::"));
            i += 2;
        } else if (c == u':' && IsWordStart(next)) {
            const qsizetype start = ++i;
            while (i < n && IsWordPart(sql[i]))
                ++i;
            add(T::Parameter, sql.mid(start, i - start));
        } else if (c.isDigit() || (c == u'.' && next.isDigit())) {
            const qsizetype start = i;
            while (i < n && (sql[i].isDigit() || sql[i] == u'.'))
                ++i;
            if (i < n && (sql[i] == u'e' || sql[i] == u'E')) {
                qsizetype j = i + 1;
                if (j < n && (sql[j] == u'+' || sql[j] == u'-'))
                    ++j;
                if (j < n && sql[j].isDigit()) {
                    i = j;
                    while (i < n && sql[i].isDigit())
                        ++i;
                }
            }
            add(T::Number, sql.mid(start, i - start));
        } else if (IsWordStart(c)) {
            const qsizetype start = i;
            while (i < n && IsWordPart(sql[i]))
                ++i;
            add(T::Word, sql.mid(start, i - start));
        } else if (c == u'(') {
            add(T::LParen, c);
            ++i;
        } else if (c == u')') {
            add(T::RParen, c);
            ++i;
        } else if (c == u',') {
            add(T::Comma, c);
            ++i;
        } else if (c == u'.') {
            add(T::Dot, c);
            ++i;
        } else if (c == u';') {
            add(T::Semicolon, c);
            ++i;
        } else {
            static const QStringList twoCharOperators = {
                QStringLiteral("*="), QStringLiteral("=*"), QStringLiteral("<>"), QStringLiteral("<="),
                QStringLiteral(">="), QStringLiteral("!="), QStringLiteral("||")};
            const QString pair = sql.mid(i, 2);
            if (twoCharOperators.contains(pair)) {
                add(T::Operator, pair);
                i += 2;
            } else {
                add(T::Operator, c);
                ++i;
            }
        }
    }
    return tokens;
}

SqlTokens ExpandConditionalBlocks(const SqlTokens &tokens, const QStringList &engineNames)
{
    SqlTokens out;
    QList<bool> keep; // one entry per open block: whether its text stays
    for (const SqlToken &token : tokens) {
        if (token.Is(SqlToken::Type::Directive)) {
            const QStringList parts = token.text.split(u' ', Qt::SkipEmptyParts);
            if (parts.size() == 2 && parts[0].compare(u"IF", Qt::CaseInsensitive) == 0) {
                keep.append(engineNames.contains(parts[1], Qt::CaseInsensitive));
                continue;
            }
            if (parts.size() == 1 && parts[0].compare(u"fi", Qt::CaseInsensitive) == 0) {
                if (keep.isEmpty())
                    throw EDatabaseError(QStringLiteral("Texto SQL inválido: {fi} sin {IF} que lo abra."));
                // Closes the innermost open block, the last entry of the list.
                keep.removeLast();
                continue;
            }
            throw EDatabaseError(
                QStringLiteral("Texto SQL inválido: bloque desconocido {%1}.").arg(token.text));
        }
        // Text stays only while every open block is kept. For PG, "{IF PG} A {IF SQLITE} B {fi}
        // {fi}" keeps A and drops B.
        if (!keep.contains(false))
            out.append(token);
    }
    if (!keep.isEmpty())
        throw EDatabaseError(QStringLiteral("Texto SQL inválido: falta {fi} al final de un bloque {IF}."));
    return out;
}

qsizetype NextSignificant(const SqlTokens &tokens, qsizetype from)
{
    for (qsizetype i = from; i < tokens.size(); ++i)
        if (tokens[i].IsSignificant())
            return i;
    return -1;
}

// A start of -1 is allowed and returns -1, so callers may pass i - 1 for the first token.
qsizetype PreviousSignificant(const SqlTokens &tokens, qsizetype from)
{
    for (qsizetype i = from; i >= 0; --i)
        if (tokens[i].IsSignificant())
            return i;
    return -1;
}

} // namespace kferrox::appserver
