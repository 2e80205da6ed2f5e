/*
 * Cuts the text in one pass from left to right: the current character and the one after it choose
 * a branch, and each branch must move the index past what it took. Comments become Space tokens,
 * so later steps can skip them while the text keeps them. Strings, bracketed names, parameters and
 * directives lose their delimiters here, and whoever renders the tokens has to put the right ones
 * back. Conditional blocks are resolved afterwards on the tokens, so braces inside a string do not
 * open a block.
 */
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

} // namespace

// Bracketed names and strings have other types, so [SELECT] never counts as the keyword.
bool SqlToken::IsWord(QStringView keyword) const
{
    return type == Type::Word && text.compare(keyword, Qt::CaseInsensitive) == 0;
}

SqlTokens TokenizeSql(const QString &sql)
{
    using T = SqlToken::Type;
    SqlTokens tokens;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    auto add = [&](T type, QString text) { tokens.append(SqlToken{type, std::move(text)}); };

    while (i < n) {
        const QChar c = sql[i];
        // At the end of the text this is a null character, so the tests on the pair fail without a
        // bounds check of their own.
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c.isSpace()) {
            const qsizetype start = i;
            while (i < n && sql[i].isSpace())
                ++i;
            add(T::Space, sql.mid(start, i - start));
        } else if (c == u'-' && next == u'-') {
            const qsizetype start = i;
            // The line end is left for the next Space token; without it in the output, the comment
            // would swallow the text that follows.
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
            // simplified() trims and joins runs of blanks, so "{ IF   PG }" gives "IF PG", the two
            // parts ExpandConditionalBlocks expects.
            add(T::Directive, sql.mid(i + 1, end - i - 1).simplified());
            i = end + 1;
        } else if (c == u':' && next == u':') {
            // Tested before the parameter branch; otherwise the second colon of "A::date" would
            // start a parameter named date.
            add(T::Operator, QStringLiteral("::"));
            i += 2;
        } else if (c == u':' && IsWordStart(next)) {
            // Steps over the colon so that the token holds only the name. A colon with no word
            // start after it, as in ":1", becomes an operator further down.
            const qsizetype start = ++i;
            while (i < n && IsWordPart(sql[i]))
                ++i;
            add(T::Parameter, sql.mid(start, i - start));
        } else if (c.isDigit() || (c == u'.' && next.isDigit())) {
            const qsizetype start = i;
            while (i < n && (sql[i].isDigit() || sql[i] == u'.'))
                ++i;
            if (i < n && (sql[i] == u'e' || sql[i] == u'E')) {
                // The exponent is taken only when a digit follows: "2e-3" is one number, while in
                // "2em" the index stays at the "e" and "em" becomes a word.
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
            // Pairs are tried before single characters, so "*=" reaches the join rewriter as one
            // operator and not as "*" and "=". On the last character mid() returns just that one,
            // which matches no pair.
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
