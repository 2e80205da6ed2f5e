#pragma once
// The module sends its SQL as the suite writes it for its own engines. This step turns it into
// SQL that SQLite or PostgreSQL accepts, without touching the module's text:
//  - string constants between double quotes become single-quoted;
//  - "a.x *= b.y" / "a.x =* b.y" outer joins become LEFT JOINs (OuterJoinRewriter);
//  - :NAME parameters become positional "?" placeholders, their names kept in order;
//  - "{IF engine}" ... "{fi}" blocks stay only for the engine in use;
//  - ISNULL, NVL, LEN, GETDATE(), SYSDATE, CHAR()/CHR() and WITH (NOLOCK) get their equivalents.
// It also tells what kind of statement the text is, so that callers can refuse what they must
// not run, and refuses the server's own tables and functions that would run text as SQL.

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace kferrox::appserver {

enum class SqlEngine { SQLite, PostgreSQL };

enum class StatementKind { Select, Insert, Update, Delete, Other };

struct TranslatedSql {
    QString text;             // for the engine, with "?" placeholders
    QStringList placeholders; // the parameter behind each "?", in order (upper case)
    StatementKind kind = StatementKind::Other;
    QStringList names; // every identifier the statement mentions, upper case, once each

    // Distinct parameter names in order of first appearance (server-bound ones left out).
    QStringList ParameterNames() const;
    bool IsQuery() const { return kind == StatementKind::Select; }
    bool IsDataChange() const;
};

class SqlDialect {
public:
    // The placeholder that stands for GETDATE() and SYSDATE: the server binds its local time,
    // so both engines agree whatever their session time zone.
    static const QString kNowParameter;

    // `companyTables` (SQLite): tables the module's statements reach through the session's
    // views (SqliteGuard), whose names the translation gives them.
    explicit SqlDialect(SqlEngine engine, QStringList reservedTables = {}, QSet<QString> companyTables = {});

    // Throws EDatabaseError (Spanish text) for SQL it cannot take: a syntax it cannot cut, more
    // than one statement, an outer join it cannot translate, a reserved table or function.
    // The module sends the same statements again and again: the translations of recent texts are
    // kept (the translation depends on the text alone).
    TranslatedSql Translate(const QString &sql) const;

    SqlEngine Engine() const { return FEngine; }

private:
    TranslatedSql TranslateText(const QString &sql) const;
    struct Recent;
    std::shared_ptr<Recent> FRecent;
    SqlEngine FEngine;
    QStringList FReservedTables;
    QSet<QString> FCompanyTables;
};

} // namespace kferrox::appserver
