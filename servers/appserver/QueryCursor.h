#pragma once
// A provider query read row by row: its field definitions first, then each row's values as
// the database hands them over, so that an answer can be written while it is read. Only a
// result with a column that is no column of any table (COUNT(*), an expression) is read whole
// first, because such a column takes its type from its values.

#include "servers/appserver/SchemaCatalog.h"

#include <QList>
#include <QSqlQuery>
#include <QVariant>

#include <memory>

namespace kferrox::appserver {

class ModuleAccess;
class StatementRunner;
struct TranslatedSql;

class QueryCursor {
public:
    // Runs the query read-only with the rights of `user`; a statement the database refuses
    // raises EDatabaseError here.
    QueryCursor(StatementRunner &runner, const TranslatedSql &sql, const QList<QVariant> &bound,
                int packetRecords, const QString &user);
    ~QueryCursor();
    QueryCursor(const QueryCursor &) = delete;
    QueryCursor &operator=(const QueryCursor &) = delete;

    // Names upper case, repeated names with a suffix (COD_EMPR, COD_EMPR_1).
    const QList<ColumnInfo> &Columns() const { return FColumns; }

    // Moves to the next row; false at the end. A failure while reading raises EDatabaseError.
    bool Next();
    const QVariant &Value(int column) const { return FRow.at(column); }

private:
    bool Fetch(QList<QVariant> &row);

    std::unique_ptr<ModuleAccess> FAccess; // ends after the query
    std::shared_ptr<QSqlQuery> FQuery;     // may be kept by its connection for the next run
    QList<ColumnInfo> FColumns;
    int FWidth = 0;
    QList<QList<QVariant>> FBuffered; // the whole result, when a column's type needs its values
    qsizetype FBufferedNext = 0;
    bool FBuffering = false;
    QList<QVariant> FRow;
    int FLimit = -1;
    qint64 FRowsRead = 0;
    bool FDone = false;
};

} // namespace kferrox::appserver
