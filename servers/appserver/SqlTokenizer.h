#pragma once
// Cuts the SQL the module writes into tokens. The module's dialect is the suite's: string
// constants may be written between double quotes, identifiers between brackets, parameters
// as :NAME, and "{IF engine}" ... "{fi}" blocks may wrap engine-specific text.

#include <QList>
#include <QString>

namespace kferrox::appserver {

struct SqlToken {
    enum class Type {
        Space,      // blanks, line ends and comments
        Word,       // identifier or keyword, as written
        Identifier, // [bracketed] identifier; text holds the name without brackets
        String,     // string constant; text holds the value, quotes removed and unescaped
        Number,
        Parameter, // :NAME; text holds NAME
        Operator,  // = <> <= >= != *= =* || :: + - * / % < > and the like
        LParen,
        RParen,
        Comma,
        Dot,
        Semicolon,
        Directive, // {IF name} or {fi}; text holds "IF name" or "fi"
    };
    SqlToken(Type pType, QString pText, QString pRaw = {}, qsizetype pAt = -1)
        : type(pType), text(std::move(pText)), raw(std::move(pRaw)), at(pAt)
    {
    }
    Type type;
    QString text;
    // PostgreSQL's own quoting (E'', $$ $$, U&''): the token as written, which the translation
    // passes on untouched. Empty for every other token.
    QString raw;
    qsizetype at; // where the token starts in the text cut (-1 for a token made by a rewrite)

    bool Is(Type t) const { return type == t; }
    bool IsWord(QStringView keyword) const;
    bool IsSignificant() const { return type != Type::Space; }
};

using SqlTokens = QList<SqlToken>;

// How the text quotes: the suite's dialect alone, or also as PostgreSQL reads it (escape strings
// E'..', dollar quoting $$..$$ and $tag$..$tag$, Unicode escapes U&'..' and U&"..", nested
// /* */ comments), so that every check sees the tokens PostgreSQL will see.
enum class SqlQuoting { Suite, PostgreSQL };

// Throws EDatabaseError for text that cannot be cut (an unterminated string, bracket or comment).
SqlTokens TokenizeSql(const QString &sql, SqlQuoting quoting = SqlQuoting::Suite);
// The index of the first token at or after `from` (at or before, for Previous) that is neither
// space nor comment; -1 when there is none.
qsizetype NextSignificant(const SqlTokens &tokens, qsizetype from);
qsizetype PreviousSignificant(const SqlTokens &tokens, qsizetype from);

// Keeps the text of "{IF name}" blocks whose name is one of `engineNames` and drops the
// others; nested blocks are honoured. Throws EDatabaseError on an unbalanced block.
SqlTokens ExpandConditionalBlocks(const SqlTokens &tokens, const QStringList &engineNames);

} // namespace kferrox::appserver
