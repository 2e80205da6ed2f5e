/*
 * Turns the old outer-join operators in a token stream into LEFT JOIN clauses, working from the
 * innermost parentheses outwards. Input without such an operator comes back unchanged; otherwise
 * RewriteLevel recurses into parentheses, cuts each level at its set operators and hands every
 * piece to RewriteBlock. That finds FROM and WHERE and drives a BlockRewriter in a fixed order:
 * outer conditions first, then plain ones, then FromClause, because the later steps read the ON
 * lists the first one fills. An operator that survives all this is refused instead of being passed
 * on.
 */
#include "servers/appserver/OuterJoinRewriter.h"

#include "core/Errors.h"

#include <QSet>

namespace kferrox::appserver {

namespace {

using namespace Qt::StringLiterals;
using T = SqlToken::Type;

// Callers such as ItemOf rely on this not returning: they have no return statement after it.
[[noreturn]] void Unsupported(const QString &why)
{
    throw EDatabaseError(QStringLiteral("Combinación externa (*= o =*) no soportada: %1").arg(why));
}

// Keywords are Word tokens as well, so callers that need a real name must rule out keywords
// themselves.
bool IsName(const SqlToken &t)
{
    return t.type == T::Word || t.type == T::Identifier;
}

bool IsOuterOperator(const SqlToken &t)
{
    return t.type == T::Operator && (t.text == u"*=" || t.text == u"=*");
}

SqlToken Space()
{
    return {T::Space, QStringLiteral(" ")};
}

SqlToken Keyword(const char16_t *text)
{
    return {T::Word, QString::fromUtf16(text)};
}

// `open` must be the index of an opening parenthesis, which takes depth to 1; the result is where
// depth returns to 0. For "(a (b) c)" the inner pair only moves depth between 2 and 1, so the last
// token is returned.
qsizetype MatchParen(const SqlTokens &tokens, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < tokens.size(); ++i) {
        if (tokens[i].Is(T::LParen))
            ++depth;
        else if (tokens[i].Is(T::RParen) && --depth == 0)
            return i;
    }
    throw EDatabaseError(QStringLiteral("Texto SQL inválido: falta cerrar un paréntesis."));
}

// Drops insignificant tokens at both ends but keeps those in between, so the output retains the
// spacing of the source. An all-blank list gives an empty one.
SqlTokens Trimmed(const SqlTokens &tokens)
{
    qsizetype from = 0;
    qsizetype to = tokens.size();
    while (from < to && !tokens[from].IsSignificant())
        ++from;
    while (to > from && !tokens[to - 1].IsSignificant())
        --to;
    return tokens.mid(from, to - from);
}

SqlTokens Significant(const SqlTokens &tokens)
{
    SqlTokens out;
    for (const SqlToken &t : tokens)
        if (t.IsSignificant())
            out.append(t);
    return out;
}

// Serves error messages only. String tokens get their quotes put back here, and embedded quotes
// are not doubled, so the result is not meant to be parsed again.
QString Text(const SqlTokens &tokens)
{
    QString s;
    for (const SqlToken &t : tokens)
        s += t.type == T::String ? u'\'' + t.text + u'\'' : t.text;
    return s.simplified();
}

// Splits at top-level tokens for which `isSeparator` holds; nested parentheses are opaque.
template <typename Pred> QList<SqlTokens> SplitTopLevel(const SqlTokens &tokens, Pred isSeparator)
{
    // Starts with one part, so empty input yields one empty part and a separator at either end
    // leaves an empty part there. "a, (b, c)" gives two parts, as the second comma is at depth 1.
    QList<SqlTokens> parts(1);
    int depth = 0;
    for (const SqlToken &t : tokens) {
        if (t.Is(T::LParen))
            ++depth;
        else if (t.Is(T::RParen))
            --depth;
        if (depth == 0 && isSeparator(t)) {
            parts.append(SqlTokens());
            continue;
        }
        parts.last().append(t);
    }
    return parts;
}

// Top-level AND splits conditions, except the AND of BETWEEN and those inside CASE.
QList<SqlTokens> SplitConditions(const SqlTokens &where)
{
    // "x BETWEEN 1 AND 5 AND y = 2" gives two conditions: BETWEEN sets pendingBetween, the first
    // AND clears it and stays in the text, and the second AND starts a new condition.
    QList<SqlTokens> conditions(1);
    int depth = 0;
    int caseDepth = 0;
    bool pendingBetween = false;
    for (const SqlToken &t : where) {
        if (t.Is(T::LParen))
            ++depth;
        else if (t.Is(T::RParen))
            --depth;
        if (depth == 0) {
            // CASE is counted because its WHEN parts may hold AND, OR and BETWEEN that belong to
            // the expression; while caseDepth is above 0 none of them splits or is refused.
            if (t.IsWord(u"CASE"))
                ++caseDepth;
            else if (t.IsWord(u"END") && caseDepth > 0)
                --caseDepth;
            else if (caseDepth == 0 && t.IsWord(u"BETWEEN"))
                pendingBetween = true;
            else if (caseDepth == 0 && t.IsWord(u"OR"))
                Unsupported(
                    QStringLiteral("OR al nivel principal del WHERE; agrupe las condiciones con paréntesis"));
            else if (caseDepth == 0 && t.IsWord(u"AND")) {
                if (pendingBetween) {
                    pendingBetween = false;
                } else {
                    conditions.append(SqlTokens());
                    continue;
                }
            }
        }
        conditions.last().append(t);
    }
    return conditions;
}

// One entry of the FROM list. The tokens are what gets written out again; table and alias only
// serve to resolve column qualifiers, and alias stays empty when there is none.
struct FromItem {
    SqlTokens tokens;
    QString table;
    QString alias;
};

FromItem ParseFromItem(const SqlTokens &tokens)
{
    // Without this list the LEFT in "a LEFT JOIN b" would be taken as the alias of a. Skipping it
    // leaves tokens over, and the final check then refuses the item.
    static const QStringList notAliases = {u"JOIN"_s,  u"LEFT"_s, u"RIGHT"_s, u"INNER"_s,  u"OUTER"_s,
                                           u"CROSS"_s, u"FULL"_s, u"ON"_s,    u"NATURAL"_s};
    FromItem item{Trimmed(tokens), {}, {}};
    const SqlTokens sig = Significant(tokens);
    qsizetype k = 0;
    if (sig.isEmpty() || !IsName(sig[0]))
        Unsupported(QStringLiteral("el FROM solo puede listar tablas separadas por comas"));
    // Walks over a dotted name two tokens at a time, so for "s.items i" k ends at 2, table becomes
    // "items" and alias "i". The prefix survives only in item.tokens.
    while (k + 2 < sig.size() && sig[k + 1].Is(T::Dot) && IsName(sig[k + 2]))
        k += 2;
    item.table = sig[k++].text;
    if (k < sig.size() && sig[k].IsWord(u"AS"))
        ++k;
    if (k < sig.size() && IsName(sig[k]) && !notAliases.contains(sig[k].text, Qt::CaseInsensitive))
        item.alias = sig[k++].text;
    if (k != sig.size())
        Unsupported(QStringLiteral("el FROM solo puede listar tablas separadas por comas, sin JOIN"));
    return item;
}

// Holds the joins of one SELECT. Tables are identified by their index in FItems, and a table
// counts as outer exactly when FOn has an entry for it, which AddOuterCondition creates.
class BlockRewriter {
public:
    explicit BlockRewriter(QList<FromItem> items) : FItems(std::move(items)) {}

    // Aliases of all items are tried before any table name: with "FROM a b, b c" the qualifier b
    // means the first item, not the table called b. A qualifier that matches nothing raises an
    // error, so the result is a valid index.
    int ItemOf(const QString &qualifier) const
    {
        for (int i = 0; i < FItems.size(); ++i)
            if (FItems[i].alias.compare(qualifier, Qt::CaseInsensitive) == 0)
                return i;
        for (int i = 0; i < FItems.size(); ++i)
            if (FItems[i].table.compare(qualifier, Qt::CaseInsensitive) == 0)
                return i;
        Unsupported(QStringLiteral("\"%1\" no es una tabla ni un alias del FROM").arg(qualifier));
    }

    // The tables a condition names through qualified columns; `unqualified` tells whether it
    // also names a column without qualifier, or holds a subquery.
    QSet<int> Refs(const SqlTokens &sig, bool &unqualified) const
    {
        static const QStringList keywords = {u"AND"_s,  u"OR"_s,   u"NOT"_s,     u"NULL"_s,  u"IS"_s,
                                             u"IN"_s,   u"LIKE"_s, u"BETWEEN"_s, u"CASE"_s,  u"WHEN"_s,
                                             u"THEN"_s, u"ELSE"_s, u"END"_s,     u"ESCAPE"_s};
        QSet<int> refs;
        unqualified = false;
        for (qsizetype i = 0; i < sig.size(); ++i) {
            if (sig[i].IsWord(u"SELECT"))
                unqualified = true;
            // A name right after a dot is the tail of a chain that has already been handled.
            if (!IsName(sig[i]) || (i > 0 && sig[i - 1].Is(T::Dot)))
                continue;
            qsizetype end = i;
            while (end + 2 < sig.size() && sig[end + 1].Is(T::Dot) && IsName(sig[end + 2]))
                end += 2;
            // The qualifier is the name before the last dot: in "s.a.x" end stops at x and sig[end
            // - 2] is a. Moving i to end keeps the parts from being examined again as separate
            // names.
            if (end > i) {
                refs.insert(ItemOf(sig[end - 2].text));
                i = end;
            } else if (!(i + 1 < sig.size() && sig[i + 1].Is(T::LParen)) &&
                       !keywords.contains(sig[i].text, Qt::CaseInsensitive)) {
                unqualified = true;
            }
        }
        return refs;
    }

    // The condition must contain an outer operator at its top level, which RewriteBlock checks
    // before calling. "a.x *= b.y" stores "a.x = b.y" in the ON list of b and records that b needs
    // a; "=*" swaps the two roles. Further conditions for the same table add to its list.
    void AddOuterCondition(const SqlTokens &condition)
    {
        const SqlTokens sig = Significant(condition);
        qsizetype op = -1;
        // The last operator wins. If there are two, the first ends up inside the left side, where
        // the name and dot check refuses it.
        for (qsizetype i = 0; i < sig.size(); ++i)
            if (IsOuterOperator(sig[i]))
                op = i;
        auto qualifierOf = [&](const SqlTokens &side) {
            // A qualified column has an odd number of tokens, at least three: "a.x" has 3 and
            // "s.a.x" has 5. Names must sit at even positions and dots at odd ones, so
            // expressions, literals and bare columns are all turned down.
            if (side.size() < 3 || side.size() % 2 == 0)
                Unsupported(
                    QStringLiteral("\"%1\" debe comparar dos columnas calificadas").arg(Text(condition)));
            for (qsizetype i = 0; i < side.size(); ++i)
                if (i % 2 == 0 ? !IsName(side[i]) : !side[i].Is(T::Dot))
                    Unsupported(
                        QStringLiteral("\"%1\" debe comparar dos columnas calificadas").arg(Text(condition)));
            // Third from the end is the table part, whatever prefix comes before it.
            return side[side.size() - 3].text;
        };
        const int left = ItemOf(qualifierOf(sig.mid(0, op)));
        const int right = ItemOf(qualifierOf(sig.mid(op + 1)));
        const bool leftJoin = sig[op].text == u"*=";
        const int kept = leftJoin ? left : right;
        const int outer = leftJoin ? right : left;
        if (kept == outer)
            Unsupported(QStringLiteral("\"%1\" compara una tabla consigo misma").arg(Text(condition)));
        SqlTokens on;
        for (const SqlToken &t : Trimmed(condition))
            on.append(IsOuterOperator(t) ? SqlToken{T::Operator, QStringLiteral("=")} : t);
        FOn[outer].append(on);
        FNeeds[outer].insert(kept);
    }

    // Moves a plain condition into an outer table's ON clause when it names only that table.
    bool TryMoveIntoJoin(const SqlTokens &condition)
    {
        bool unqualified = false;
        const QSet<int> refs = Refs(Significant(condition), unqualified);
        if (unqualified || refs.size() != 1 || !FOn.contains(*refs.begin()))
            return false;
        FOn[*refs.begin()].append(Trimmed(condition));
        return true;
    }

    // Writes the tables that keep their rows first, then each outer table once all the tables its
    // ON clause names are already written, because ON can only refer to tables to its left.
    SqlTokens FromClause() const
    {
        QList<int> order;
        for (int i = 0; i < FItems.size(); ++i)
            if (!FOn.contains(i))
                order.append(i);
        if (order.isEmpty())
            Unsupported(QStringLiteral("ninguna tabla del FROM conserva todas sus filas"));
        // Positions below this count are cross joined and have no ON clause; those from it onwards
        // are left joined.
        const qsizetype inner = order.size();
        bool progress = true;
        // Repeats until a pass adds nothing. For "FROM c, b, a" with "a.x *= b.x" and "b.y *= c.y"
        // the order starts as a, the first pass adds b because c still waits for it, and the
        // second adds c. Tables that wait for each other stop the progress and are reported below.
        while (order.size() < FItems.size() && progress) {
            progress = false;
            for (int i = 0; i < FItems.size(); ++i) {
                if (order.contains(i) || !FOn.contains(i))
                    continue;
                bool ready = true;
                for (int need : FNeeds[i])
                    ready = ready && order.contains(need);
                if (ready) {
                    order.append(i);
                    progress = true;
                }
            }
        }
        if (order.size() < FItems.size())
            Unsupported(QStringLiteral("las combinaciones externas forman un ciclo"));

        SqlTokens out = FItems[order[0]].tokens;
        for (qsizetype k = 1; k < order.size(); ++k) {
            const int item = order[k];
            // CROSS JOIN replaces the comma because a comma binds more loosely than JOIN, and an
            // ON clause could then not name a table listed before it.
            out << Space() << (k < inner ? Keyword(u"CROSS") : Keyword(u"LEFT")) << Space()
                << Keyword(u"JOIN") << Space() << FItems[item].tokens;
            if (k < inner)
                continue;
            out << Space() << Keyword(u"ON") << Space();
            // On a const QHash operator[] returns a value, not a reference; binding it to a const
            // reference keeps that copy alive for the loop.
            const QList<SqlTokens> &conditions = FOn[item];
            for (qsizetype c = 0; c < conditions.size(); ++c) {
                if (c > 0)
                    out << Space() << Keyword(u"AND") << Space();
                out << conditions[c];
            }
        }
        return out;
    }

private:
    QList<FromItem> FItems;
    QHash<int, QList<SqlTokens>> FOn; // outer table -> its ON conditions
    QHash<int, QSet<int>> FNeeds;     // outer table -> tables its ON conditions name
};

// Operators inside parentheses do not count: those of a subquery were handled by the recursion,
// and those in a parenthesised condition are left for the final check in RewriteOuterJoins.
bool HasTopLevelOuterOperator(const SqlTokens &tokens)
{
    int depth = 0;
    for (const SqlToken &t : tokens) {
        if (t.Is(T::LParen))
            ++depth;
        else if (t.Is(T::RParen))
            --depth;
        else if (depth == 0 && IsOuterOperator(t))
            return true;
    }
    return false;
}

// Expects one SELECT without set operators at its top level. Any other fragment, such as the
// arguments of a function, has no WHERE after a FROM and comes back as it was.
SqlTokens RewriteBlock(const SqlTokens &block)
{
    static const QStringList whereEnders = {u"GROUP"_s,  u"ORDER"_s,  u"HAVING"_s, u"LIMIT"_s,
                                            u"OFFSET"_s, u"WINDOW"_s, u"FOR"_s};
    qsizetype from = -1;
    qsizetype where = -1;
    // Stays at the end of the block when no ending keyword follows, so block.mid(whereEnd) is then
    // empty.
    qsizetype whereEnd = block.size();
    int depth = 0;
    for (qsizetype i = 0; i < block.size(); ++i) {
        const SqlToken &t = block[i];
        if (t.Is(T::LParen))
            ++depth;
        else if (t.Is(T::RParen))
            --depth;
        // Keywords in subqueries are passed over, so a FROM inside the column list is not mistaken
        // for that of this block.
        if (depth != 0)
            continue;
        if (from < 0 && t.IsWord(u"FROM"))
            from = i;
        else if (from >= 0 && where < 0 && t.IsWord(u"WHERE"))
            where = i;
        else if (where >= 0 && t.type == T::Word && whereEnders.contains(t.text, Qt::CaseInsensitive)) {
            whereEnd = i;
            break;
        }
    }
    if (where < 0)
        return block;
    const SqlTokens whereTokens = block.mid(where + 1, whereEnd - where - 1);
    if (!HasTopLevelOuterOperator(whereTokens))
        return block;

    QList<FromItem> items;
    for (const SqlTokens &part : SplitTopLevel(block.mid(from + 1, where - from - 1),
                                               [](const SqlToken &t) { return t.Is(T::Comma); }))
        items.append(ParseFromItem(part));

    BlockRewriter rewriter(items);
    const QList<SqlTokens> conditions = SplitConditions(whereTokens);
    QList<SqlTokens> plain;
    // The outer conditions need a pass of their own: in "b.z = 1 AND a.x *= b.y" the plain
    // condition comes first, and b is not yet known as outer when it is met.
    for (const SqlTokens &condition : conditions) {
        if (HasTopLevelOuterOperator(condition))
            rewriter.AddOuterCondition(condition);
        else
            plain.append(condition);
    }
    QList<SqlTokens> kept;
    for (const SqlTokens &condition : plain)
        if (!rewriter.TryMoveIntoJoin(condition))
            kept.append(Trimmed(condition));

    SqlTokens out = block.mid(0, from + 1);
    out << Space() << rewriter.FromClause();
    // When every condition has moved into an ON clause there is nothing left to filter, and the
    // WHERE keyword must go too.
    if (!kept.isEmpty()) {
        out << Space() << Keyword(u"WHERE") << Space();
        for (qsizetype c = 0; c < kept.size(); ++c) {
            if (c > 0)
                out << Space() << Keyword(u"AND") << Space();
            out << kept[c];
        }
    }
    out << Space() << block.mid(whereEnd);
    return out;
}

// The contents of parentheses are rewritten before the level around them, which then treats them
// as opaque.
SqlTokens RewriteLevel(const SqlTokens &tokens)
{
    SqlTokens level;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].Is(T::LParen)) {
            // MatchParen skips nested pairs, so a closing parenthesis met by this loop itself has
            // no partner and is an error.
            const qsizetype close = MatchParen(tokens, i);
            level << tokens[i] << RewriteLevel(tokens.mid(i + 1, close - i - 1)) << tokens[close];
            i = close;
        } else if (tokens[i].Is(T::RParen)) {
            throw EDatabaseError(QStringLiteral("Texto SQL inválido: paréntesis de cierre sin abrir."));
        } else {
            level.append(tokens[i]);
        }
    }
    SqlTokens out;
    const auto isSetOperator = [](const SqlToken &t) {
        return t.IsWord(u"UNION") || t.IsWord(u"INTERSECT") || t.IsWord(u"EXCEPT");
    };
    SqlTokens block;
    int depth = 0;
    for (const SqlToken &t : level) {
        if (t.Is(T::LParen))
            ++depth;
        else if (t.Is(T::RParen))
            --depth;
        // Each part of a UNION has its own FROM and WHERE and is rewritten alone. A following ALL
        // simply becomes the first token of the next block and is copied through.
        if (depth == 0 && isSetOperator(t)) {
            out << RewriteBlock(block) << t;
            block.clear();
        } else {
            block.append(t);
        }
    }
    out << RewriteBlock(block);
    return out;
}

} // namespace

SqlTokens RewriteOuterJoins(const SqlTokens &tokens)
{
    bool any = false;
    for (const SqlToken &t : tokens)
        any = any || IsOuterOperator(t);
    if (!any)
        return tokens;
    SqlTokens out = RewriteLevel(tokens);
    // Catches uses no block translated, for example in a column list, in the SET of an UPDATE or
    // in a parenthesised condition.
    for (const SqlToken &t : out)
        if (IsOuterOperator(t))
            Unsupported(QStringLiteral("solo se traduce dentro del WHERE de una consulta"));
    return out;
}

} // namespace kferrox::appserver
