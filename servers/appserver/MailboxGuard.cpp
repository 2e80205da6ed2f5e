#include "servers/appserver/MailboxGuard.h"

#include "core/Errors.h"
#include "servers/appserver/SqlTokenizer.h"

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

using T = SqlToken::Type;

// Accepts the bare and the delimited form, in any letter case.
bool NamesUsersTable(const SqlToken &t)
{
    return (t.Is(T::Word) || t.Is(T::Identifier)) && t.text.compare(kUsersTable, Qt::CaseInsensitive) == 0;
}

// Words after a table that end it rather than name its alias.
bool IsClauseWord(const SqlToken &t)
{
    static const QStringList words{
        u"WHERE"_s,  u"JOIN"_s,      u"INNER"_s, u"LEFT"_s,   u"RIGHT"_s,  u"FULL"_s,    u"CROSS"_s,
        u"OUTER"_s,  u"ON"_s,        u"USING"_s, u"GROUP"_s,  u"ORDER"_s,  u"HAVING"_s,  u"UNION"_s,
        u"EXCEPT"_s, u"INTERSECT"_s, u"LIMIT"_s, u"OFFSET"_s, u"WINDOW"_s, u"NATURAL"_s, u"FOR"_s};
    // Punctuation after the table, such as a comma or a closing parenthesis, ends the reference
    // too.
    if (!t.Is(T::Word))
        return true;
    for (const QString &word : words)
        if (t.IsWord(word))
            return true;
    return false;
}

QString Render(const SqlToken &t)
{
    if (!t.raw.isEmpty())
        return t.raw; // PostgreSQL's own quoting, as written
    switch (t.type) {
    case T::String:
        return u'\'' + QString(t.text).replace(u'\'', u"''"_s) + u'\'';
    case T::Identifier:
        return u'[' + t.text + u']';
    case T::Parameter:
        return u':' + t.text;
    case T::Directive:
        return u'{' + t.text + u'}';
    default:
        return t.text;
    }
}

// Names every column in the given order, so a SELECT * over the derived table keeps its shape.
// PAS_MBOX keeps its name but becomes a CASE that yields null on other users' rows.
QString GuardedTable(const QStringList &columns, const QString &sessionUserParameter, const QString &source)
{
    QStringList select;
    for (const QString &column : columns)
        select
            << (column.compare(kMailboxPasswordColumn, Qt::CaseInsensitive) == 0
                    ? u"CASE WHEN UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:%1)) THEN PAS_MBOX ELSE NULL END AS "
                      "PAS_MBOX"_s.arg(sessionUserParameter)
                    : column);
    return u"(SELECT "_s + select.join(u", "_s) + u" FROM "_s + source + u')';
}

} // namespace

QString GuardMailboxQuery(const QString &sql, const QStringList &columns, const QString &sessionUserParameter,
                          const QString &source, SqlQuoting quoting)
{
    const SqlTokens tokens = TokenizeSql(sql, quoting);
    bool names = false;
    for (const SqlToken &t : tokens)
        names = names || NamesUsersTable(t);
    if (!names)
        return sql;

    QString out;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SqlToken &t = tokens[i];
        const qsizetype next = NextSignificant(tokens, i + 1);
        if (!NamesUsersTable(t) || (next >= 0 && tokens[next].Is(T::Dot))) {
            // As the dialect step writes it: a word E before a constant stays a word.
            if (t.Is(T::String) && t.raw.isEmpty() && i > 0 && tokens[i - 1].IsWord(u"E"))
                out += u' ';
            out += Render(t);
            continue;
        }
        // "schema.GN_USUAR": the prefix goes, the derived table stands for the whole name.
        const qsizetype previous = PreviousSignificant(tokens, i - 1);
        if (previous >= 0 && tokens[previous].Is(T::Dot)) {
            const qsizetype schema = PreviousSignificant(tokens, previous - 1);
            QString prefix;
            for (qsizetype j = schema < 0 ? previous : schema; j < i; ++j)
                prefix += Render(tokens[j]);
            out.chop(prefix.size());
        }
        out += GuardedTable(columns, sessionUserParameter, source);
        const bool aliased = next >= 0 && (tokens[next].IsWord(u"AS") || !IsClauseWord(tokens[next]));
        if (!aliased)
            out += u' ' + kUsersTable;
    }
    return out;
}

void CheckMailboxWrite(const QString &sql, SqlQuoting quoting)
{
    const SqlTokens tokens = TokenizeSql(sql, quoting);
    const qsizetype first = NextSignificant(tokens, 0);
    if (first < 0)
        return;
    const bool update = tokens[first].IsWord(u"UPDATE");
    const bool insert = tokens[first].IsWord(u"INSERT");
    // The statement's target table: after UPDATE, or after INSERT INTO.
    qsizetype target = NextSignificant(tokens, first + 1);
    if (insert && target >= 0 && tokens[target].IsWord(u"INTO"))
        target = NextSignificant(tokens, target + 1);
    const bool writesUsers = (update || insert) && target >= 0 && NamesUsersTable(tokens[target]);

    int depth = 0;
    bool inSet = false;
    bool inColumnList = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SqlToken &t = tokens[i];
        if (t.Is(T::LParen)) {
            ++depth;
            if (insert && depth == 1 && i == NextSignificant(tokens, target + 1))
                inColumnList = true;
            continue;
        }
        if (t.Is(T::RParen)) {
            --depth;
            inColumnList = inColumnList && depth > 0;
            continue;
        }
        if (depth == 0 && t.IsWord(u"SET"))
            inSet = true;
        else if (depth == 0 && (t.IsWord(u"WHERE") || t.IsWord(u"FROM")))
            inSet = false;
        const bool mailbox = (t.Is(T::Word) || t.Is(T::Identifier)) &&
                             t.text.compare(kMailboxPasswordColumn, Qt::CaseInsensitive) == 0;
        if (!mailbox)
            continue;
        const qsizetype previous = PreviousSignificant(tokens, i - 1);
        const qsizetype next = NextSignificant(tokens, i + 1);
        const bool assigned = writesUsers && update && inSet && depth == 0 && previous >= 0 &&
                              (tokens[previous].IsWord(u"SET") || tokens[previous].Is(T::Comma)) &&
                              next >= 0 && tokens[next].Is(T::Operator) && tokens[next].text == u"="_s;
        const bool listed = writesUsers && insert && inColumnList && depth == 1;
        if (!assigned && !listed)
            throw EDatabaseError(u"La clave del buzón de correo (PAS_MBOX) solo se asigna; ninguna sentencia "
                                 "la lee."_s);
    }
}

} // namespace kferrox::appserver
