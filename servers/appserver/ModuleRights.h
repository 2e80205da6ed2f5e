#pragma once
// What the module may do with the data, whoever sends the SQL: the tables it writes and how,
// and the companies of the session's user. Both engines enforce these rules by their own means
// (SqliteGuard: an authorizer and per-connection views; PostgreSQL: grants to the session's
// login role and row-level security, PgRights); the server only routes statements to them.

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kferrox::appserver {

// The column that says which company a row belongs to.
inline const QString kCompanyColumn = QStringLiteral("COD_EMPR");

enum class WriteKind { Insert, Update, Delete };

struct ModuleWrite {
    QString table;
    bool insert;
    bool update;
    bool remove;
};

// The tables the module itself writes (the importer's documents, the notes, the process log
// and the consecutive numbers), and how. Rights, users, credentials, programs and companies
// are not among them.
const QList<ModuleWrite> &ModuleWrites();
bool ModuleMayWrite(const QString &table, WriteKind kind);

// A program's own table, named by a tree definition of the company (GN_PAFEX), takes only the
// stored file's GUID and its audit columns, and only by UPDATE.
const QStringList &ProgramTableColumns();

// The server's own tables: the module reaches them on no engine.
bool IsServerTable(const QString &table);

// The functions the module's SQL may call on SQLite (lower case).
const QSet<QString> &SqliteFunctions();

// The tables named by one tree definition (DAT_FEXD), upper case; none when it is no JSON.
QStringList TreeProgramTables(const QString &treeJson);

// The companies of a user's rights and, for writes, the program tables of those companies.
// Read fresh for every statement, so that a right taken away counts at once.
struct SessionRights {
    QString user;
    QList<int> companies;
    QSet<QPair<int, QString>> programTables; // (company, TABLE)

    bool HasCompany(int company) const { return companies.contains(company); }
    bool MayWriteRow(int company, const QString &table) const;
};

// Reads GN_UEMPR (and GN_PAFEX when `withPrograms`) on a connection of the server itself.
// Throws EDatabaseError.
SessionRights LoadSessionRights(QSqlDatabase &db, const QString &user, bool withPrograms);

// The text of the refusal for a session whose user has no company.
QString NoCompanyMessage(const QString &user);

} // namespace kferrox::appserver
