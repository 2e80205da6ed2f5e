#pragma once
// The store's SQLite access: statements, transactions and SQLite's failures told as the
// store's own (EStoreError, ENOSPC named as such).

#include <QByteArray>
#include <QString>

#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kferrox {

// SQLite's own words, and the system's error behind them: its "database or disk is full" is
// the disk's ENOSPC, which it does not pass on as an errno.
[[noreturn]] void ThrowDatabaseError(sqlite3 *db, int rc, const std::string &message);

// One prepared statement, finalised when it goes. Raises EStoreError.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &Bind(int index, qint64 value);
    Statement &Bind(int index, const QString &value);
    // True while it gives a row.
    bool Step();
    qint64 Int(int column) const;
    QString Text(int column) const;

private:
    [[noreturn]] void Fail(int rc) const;
    sqlite3 *FDb;
    sqlite3_stmt *FStmt = nullptr;
};

// Opens (or creates) the database, serialised, with a busy time-out. Raises EStoreError.
sqlite3 *OpenDatabase(const QByteArray &path);
// Ends the open transaction, if SQLite has not ended it already (it does on a full disk); its
// own failure would only hide the error that made the caller roll back.
void RollBack(sqlite3 *db);
// Runs `sql`; raises EStoreError.
void ExecOn(sqlite3 *db, const char *sql);

} // namespace kferrox
