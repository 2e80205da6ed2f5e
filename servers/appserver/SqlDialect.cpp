#include "servers/appserver/SqlDialect.h"

#include <QSet>

#include "core/Errors.h"
#include "servers/appserver/OuterJoinRewriter.h"
#include "servers/appserver/SqlTokenizer.h"
#include "servers/appserver/SqliteGuard.h"

#include <QHash>
#include <QRegularExpression>

#include <mutex>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

// Written in upper case because Translate upper-cases placeholder names, and ParameterNames
// compares exactly when it leaves this one out.
const QString SqlDialect::kNowParameter = u"#NOW"_s;

namespace {

using T = SqlToken::Type;

// The names that open an {IF name} block for the engine; ExpandConditionalBlocks compares them
// without regard to case.
QStringList EngineNames(SqlEngine engine)
{
    if (engine == SqlEngine::SQLite)
        return {u"SQLITE"_s};
    return {u"PG"_s, u"POSTGRES"_s, u"POSTGRESQL"_s};
}

// Functions that run text as SQL or change the role a statement runs with.
bool IsDeniedFunction(const QString &name)
{
    // The anchors make the pattern cover the whole name: dblink_exec matches through dblink.*,
    // while lo_import_date does not match.
    static const QRegularExpression denied(
        u"^(set_config|dblink.*|.*_to_xml.*|lo_import|lo_export|pg_read_file|pg_read_binary_file|pg_ls_dir|"
        "load_extension)$"_s,
        QRegularExpression::CaseInsensitiveOption);
    return denied.match(name).hasMatch();
}

bool IsCall(const SqlTokens &tokens, qsizetype i)
{
    const qsizetype next = NextSignificant(tokens, i + 1);
    return next >= 0 && tokens[next].Is(T::LParen);
}

void CheckAllowed(const SqlTokens &tokens, const QStringList &reservedTables)
{
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SqlToken &t = tokens[i];
        if ((t.Is(T::Word) || t.Is(T::Identifier)) && IsCall(tokens, i) && IsDeniedFunction(t.text))
            throw EDatabaseError(
                u"La función %1 no está permitida en las sentencias del servidor."_s.arg(t.text));
        for (const QString &table : reservedTables) {
            const bool named =
                (t.Is(T::Word) || t.Is(T::Identifier)) && t.text.compare(table, Qt::CaseInsensitive) == 0;
            if (named || (t.Is(T::String) && t.text.contains(table, Qt::CaseInsensitive)))
                throw EDatabaseError(
                    u"La tabla %1 es del servidor de aplicaciones y no se puede consultar ni modificar."_s
                        .arg(table));
        }
    }
}

// Drops a trailing ";" and refuses a second statement.
SqlTokens SingleStatement(SqlTokens tokens)
{
    // Blanks, comments and semicolons are removed from the end together, so "SELECT 1 ; ; -- end"
    // becomes "SELECT 1". A semicolon left after this separates two statements; one inside a
    // string is part of a String token and does not count.
    while (!tokens.isEmpty() && (!tokens.last().IsSignificant() || tokens.last().Is(T::Semicolon)))
        tokens.removeLast();
    for (const SqlToken &t : tokens)
        if (t.Is(T::Semicolon))
            throw EDatabaseError(u"Solo se admite una sentencia SQL por llamada."_s);
    if (NextSignificant(tokens, 0) < 0)
        throw EDatabaseError(u"La sentencia SQL está vacía."_s);
    return tokens;
}

// SingleStatement must have run before: it guarantees a significant token, without which first
// would be -1 and the index invalid.
StatementKind KindOf(const SqlTokens &tokens)
{
    const qsizetype first = NextSignificant(tokens, 0);
    const SqlToken &t = tokens[first];
    if (t.IsWord(u"SELECT") || t.IsWord(u"WITH"))
        return StatementKind::Select;
    if (t.IsWord(u"INSERT"))
        return StatementKind::Insert;
    if (t.IsWord(u"UPDATE"))
        return StatementKind::Update;
    if (t.IsWord(u"DELETE"))
        return StatementKind::Delete;
    if (t.Is(T::LParen)) {
        // "(SELECT ...) UNION (SELECT ...)"
        const qsizetype inner = NextSignificant(tokens, first + 1);
        if (inner >= 0 && (tokens[inner].IsWord(u"SELECT") || tokens[inner].IsWord(u"WITH")))
            return StatementKind::Select;
    }
    return StatementKind::Other;
}

// Copies the tokens in one pass and changes a name only where its use fits, so a column called LEN
// with no parenthesis after it stays as it is.
SqlTokens TranslateFunctions(const SqlTokens &in, SqlEngine engine)
{
    SqlTokens out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        SqlToken t = in[i];
        if (t.Is(T::Word)) {
            const bool call = IsCall(in, i);
            if (call && (t.IsWord(u"ISNULL") || t.IsWord(u"NVL"))) {
                t.text = u"COALESCE"_s;
            } else if (call && t.IsWord(u"LEN")) {
                t.text = u"LENGTH"_s;
            } else if (call && t.IsWord(u"GETDATE")) {
                const qsizetype open = NextSignificant(in, i + 1);
                const qsizetype close = NextSignificant(in, open + 1);
                if (close < 0 || !in[close].Is(T::RParen))
                    throw EDatabaseError(u"Texto SQL inválido: GETDATE no lleva argumentos."_s);
                out.append({T::Parameter, SqlDialect::kNowParameter});
                // Jumps to the closing parenthesis, which the loop then steps over, so the whole
                // "GETDATE ( )" becomes one parameter.
                i = close;
                continue;
            } else if (!call && t.IsWord(u"SYSDATE")) {
                out.append({T::Parameter, SqlDialect::kNowParameter});
                continue;
            } else if (call && engine == SqlEngine::PostgreSQL && t.IsWord(u"CHAR")) {
                // After AS, CHAR is a type and must stay: CAST(A AS CHAR(10)) is kept, while
                // CHAR(13) becomes CHR(13).
                const qsizetype previous = PreviousSignificant(in, i - 1);
                if (previous < 0 || !in[previous].IsWord(u"AS"))
                    t.text = u"CHR"_s;
            } else if (call && engine == SqlEngine::SQLite && t.IsWord(u"CHR")) {
                t.text = u"CHAR"_s;
            } else if (call && t.IsWord(u"WITH")) {
                // Table hint: WITH (NOLOCK) means nothing to these engines.
                const qsizetype open = NextSignificant(in, i + 1);
                const qsizetype hint = NextSignificant(in, open + 1);
                // When hint is -1, hint + 1 would be 0 and the search would start again at the
                // first token, hence the test.
                const qsizetype close = hint < 0 ? -1 : NextSignificant(in, hint + 1);
                if (hint >= 0 && in[hint].IsWord(u"NOLOCK") && close >= 0 && in[close].Is(T::RParen)) {
                    i = close;
                    continue;
                }
            }
        }
        out.append(t);
    }
    return out;
}

QString RenderIdentifier(const QString &name, SqlEngine engine)
{
    // The name cannot hold a "]", because the tokenizer ends a bracketed identifier at the first
    // one.
    if (engine == SqlEngine::SQLite)
        return u'[' + name + u']';
    static const QRegularExpression simple(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    // PostgreSQL folds unquoted names to lower case, which is how the schema is created.
    if (simple.match(name).hasMatch())
        return name.toLower();
    // Other names keep their case between double quotes: [Total Mes] becomes "Total Mes", while
    // [Cod_Uno] took the branch above and became cod_uno.
    return u'"' + QString(name).replace(u'"', u"\"\""_s) + u'"';
}

bool JoinsAName(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'?';
}

// SQLite takes a string constant for a name where a table's name stands: after FROM, JOIN,
// INTO or UPDATE, after a comma of a FROM list, and before a dot. Such a string names the same
// table as the bare word, so the translation must give it the same name.
QList<bool> StringsUsedAsNames(const SqlTokens &tokens)
{
    static const QStringList endsFromList = {u"WHERE"_s,  u"GROUP"_s,     u"HAVING"_s, u"ORDER"_s,
                                             u"LIMIT"_s,  u"UNION"_s,     u"EXCEPT"_s, u"INTERSECT"_s,
                                             u"WINDOW"_s, u"SELECT"_s,    u"SET"_s,    u"VALUES"_s,
                                             u"ON"_s,     u"RETURNING"_s, u"USING"_s};
    QList<bool> names(tokens.size(), false);
    QList<bool> inFrom{false}; // one entry per parenthesis level
    qsizetype previous = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SqlToken &t = tokens[i];
        if (!t.IsSignificant())
            continue;
        if (t.Is(T::LParen)) {
            inFrom.append(false);
        } else if (t.Is(T::RParen)) {
            if (inFrom.size() > 1)
                inFrom.removeLast();
        } else if (t.IsWord(u"FROM") || t.IsWord(u"JOIN")) {
            inFrom.last() = true;
        } else if (t.Is(T::Word)) {
            for (const QString &word : endsFromList)
                if (t.IsWord(word))
                    inFrom.last() = false;
        } else if (t.Is(T::String)) {
            const qsizetype next = NextSignificant(tokens, i + 1);
            const SqlToken *before = previous >= 0 ? &tokens[previous] : nullptr;
            names[i] =
                (next >= 0 && tokens[next].Is(T::Dot)) ||
                (before && (before->IsWord(u"FROM") || before->IsWord(u"JOIN") || before->IsWord(u"INTO") ||
                            before->IsWord(u"UPDATE") || (before->Is(T::Comma) && inFrom.last())));
        }
        previous = i;
    }
    return names;
}

// SQLite reports the name of a CTE as the source of what it reads, as it reports a view's: a
// CTE (or a window) named like one of the guard's views (kf_...) is refused, so that no statement
// can pass for them.
void CheckReservedNames(const SqlTokens &tokens, const QSet<QString> &companyTables)
{
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SqlToken &t = tokens[i];
        if (!t.Is(T::Word) && !t.Is(T::Identifier) && !t.Is(T::String))
            continue;
        const QString name = companyTables.contains(t.text.toUpper()) ? ShadowName(t.text) : t.text;
        if (!name.startsWith(u"kf_"_s, Qt::CaseInsensitive))
            continue;
        qsizetype j = NextSignificant(tokens, i + 1);
        if (j >= 0 && tokens[j].Is(T::LParen)) { // a CTE's column list
            int depth = 0;
            for (; j < tokens.size(); ++j) {
                depth += tokens[j].Is(T::LParen) ? 1 : tokens[j].Is(T::RParen) ? -1 : 0;
                if (depth == 0)
                    break;
            }
            j = j < tokens.size() ? NextSignificant(tokens, j + 1) : -1;
        }
        if (j < 0 || !tokens[j].IsWord(u"AS"))
            continue;
        qsizetype k = NextSignificant(tokens, j + 1);
        while (k >= 0 && (tokens[k].IsWord(u"NOT") || tokens[k].IsWord(u"MATERIALIZED")))
            k = NextSignificant(tokens, k + 1);
        if (k >= 0 && tokens[k].Is(T::LParen))
            throw EDatabaseError(
                u"El nombre %1 está reservado a las vistas del servidor de aplicaciones."_s.arg(t.text));
    }
}

} // namespace

QStringList TranslatedSql::ParameterNames() const
{
    // A set beside the list: statements with tens of thousands of parameters stay linear.
    QStringList names;
    QSet<QString> seen;
    seen.reserve(placeholders.size());
    for (const QString &name : placeholders) {
        if (name != SqlDialect::kNowParameter && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    return names;
}

// A statement of kind Other is neither a query nor a data change.
bool TranslatedSql::IsDataChange() const
{
    return kind == StatementKind::Insert || kind == StatementKind::Update || kind == StatementKind::Delete;
}

// Translations of recent statement texts; a text that fails is not kept and fails each time.
struct SqlDialect::Recent {
    static constexpr qsizetype kTexts = 512;
    static constexpr qsizetype kLongestText = 16 * 1024;
    std::mutex lock;
    QHash<QString, TranslatedSql> translations;
};

SqlDialect::SqlDialect(SqlEngine engine, QStringList reservedTables, QSet<QString> companyTables)
    : FRecent(std::make_shared<Recent>()), FEngine(engine), FReservedTables(std::move(reservedTables)),
      FCompanyTables(std::move(companyTables))
{
}

TranslatedSql SqlDialect::Translate(const QString &sql) const
{
    if (sql.size() > Recent::kLongestText)
        return TranslateText(sql);
    {
        std::lock_guard lock(FRecent->lock);
        if (const auto it = FRecent->translations.constFind(sql); it != FRecent->translations.constEnd())
            return *it;
    }
    TranslatedSql result = TranslateText(sql);
    std::lock_guard lock(FRecent->lock);
    if (FRecent->translations.size() >= Recent::kTexts)
        FRecent->translations.clear(); // seldom: the module sends a few dozen texts
    FRecent->translations.insert(sql, result);
    return result;
}

TranslatedSql SqlDialect::TranslateText(const QString &sql) const
{
    SqlTokens tokens = ExpandConditionalBlocks(
        TokenizeSql(sql, FEngine == SqlEngine::PostgreSQL ? SqlQuoting::PostgreSQL : SqlQuoting::Suite),
        EngineNames(FEngine));
    CheckAllowed(tokens, FReservedTables);
    tokens = SingleStatement(std::move(tokens));

    TranslatedSql result;
    result.kind = KindOf(tokens);
    tokens = TranslateFunctions(RewriteOuterJoins(tokens), FEngine);
    if (!FCompanyTables.isEmpty())
        CheckReservedNames(tokens, FCompanyTables);
    const QList<bool> stringNames =
        FCompanyTables.isEmpty() ? QList<bool>(tokens.size(), false) : StringsUsedAsNames(tokens);

    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const SqlToken &t = tokens[i];
        QString piece;
        if (!t.raw.isEmpty()) {
            piece = t.raw; // PostgreSQL's own quoting, passed on as written
        } else {
            switch (t.type) {
            case T::String:
                piece = stringNames[i] && FCompanyTables.contains(t.text.toUpper())
                            ? ShadowName(t.text)
                            : u'\'' + QString(t.text).replace(u'\'', u"''"_s) + u'\'';
                break;
            case T::Identifier:
                piece = FCompanyTables.contains(t.text.toUpper()) ? ShadowName(t.text)
                                                                  : RenderIdentifier(t.text, FEngine);
                break;
            case T::Word:
                piece = FCompanyTables.contains(t.text.toUpper()) ? ShadowName(t.text) : t.text;
                break;
            case T::Parameter:
                piece = u"?"_s;
                result.placeholders.append(t.text.toUpper());
                break;
            case T::Directive:
                break;
            default:
                piece = t.text;
            }
        }
        // Two tokens that touch here must stay two for PostgreSQL: a name written without its
        // brackets next to a word would make one name ([set_]config), a constant after a name
        // a prefixed constant (x'..', e'..') or part of the name (a$$). SQLite keeps its
        // brackets, and its x'..' blobs.
        if (FEngine == SqlEngine::PostgreSQL && !piece.isEmpty() && !result.text.isEmpty() &&
            JoinsAName(result.text.back()) && (JoinsAName(piece.front()) || piece.front() == u'\''))
            result.text += u' ';
        result.text += piece;
        if (t.Is(T::Word) || t.Is(T::Identifier) || (t.Is(T::String) && stringNames[i])) {
            const QString name = t.text.toUpper();
            if (!result.names.contains(name))
                result.names.append(name);
        }
    }
    return result;
}

} // namespace kferrox::appserver
