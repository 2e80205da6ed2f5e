#include "servers/appserver/QueryCursor.h"

#include "core/Errors.h"
#include "servers/appserver/Database.h"
#include "servers/appserver/SqlDialect.h"
#include "servers/appserver/SqlErrors.h"
#include "servers/appserver/StatementRunner.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <climits>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// A result column that is no column of any table (COUNT(*), an expression): its type comes
// from the values, else from what the driver says.
ColumnInfo InferColumn(const QString &name, const QSqlField &field, const QList<QList<QVariant>> &rows,
                       int column)
{
    ColumnInfo info;
    info.name = name;
    // The driver's type is the starting point and stands when there are no rows or all values are
    // null.
    QMetaType type = field.metaType();
    int longest = 1;
    bool fitsInt = true;
    for (const QList<QVariant> &row : rows) {
        const QVariant &v = row[column];
        if (v.isNull())
            continue;
        // The last non-null value decides the type, while the length and the integer range are
        // gathered over all rows.
        type = v.metaType();
        longest = qMax(longest, int(v.toString().size()));
        fitsInt = fitsInt && v.toLongLong() >= INT_MIN && v.toLongLong() <= INT_MAX;
    }
    switch (type.id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
        info.type = FieldType::Integer;
        break;
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // A 64-bit count is narrowed when all its values fit in an int: a COUNT(*) of 42 gives
        // Integer, but 3000000000 is above INT_MAX (2147483647) and gives LargeInt.
        info.type = fitsInt ? FieldType::Integer : FieldType::LargeInt;
        break;
    case QMetaType::Float:
    case QMetaType::Double:
        info.type = FieldType::Float;
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        info.type = FieldType::DateTime;
        break;
    case QMetaType::Bool:
        info.type = FieldType::Boolean;
        break;
    case QMetaType::QByteArray:
        info.type = FieldType::Blob;
        break;
    default:
        // Any other type is treated as text, sized by its longest value and at least 1; above 8000
        // characters it becomes a Memo.
        info.type = longest > 8000 ? FieldType::Memo : FieldType::String;
        info.size = longest;
    }
    return info;
}

} // namespace

QueryCursor::QueryCursor(StatementRunner &runner, const TranslatedSql &sql, const QList<QVariant> &bound,
                         int packetRecords, const QString &user)
    : FAccess(std::make_unique<ModuleAccess>(runner.Db(), user, ModuleAccess::Mode::Read)),
      FLimit(packetRecords)
{
    FQuery = runner.RunKept(FAccess->Db(), sql, bound);
    const QSqlRecord record = FQuery->record();
    FWidth = record.count();

    QStringList tables;
    for (const QString &name : sql.names)
        if (runner.Catalog().HasTable(name))
            tables.append(name);
    QList<std::optional<ColumnInfo>> resolved;
    for (int i = 0; i < record.count(); ++i) {
        resolved.append(runner.Catalog().Resolve(record.fieldName(i).toUpper(), tables));
        FBuffering = FBuffering || !resolved.back();
    }
    if (FBuffering) {
        QList<QVariant> row;
        while (Fetch(row))
            FBuffered.append(std::move(row));
    }
    QStringList used;
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i).toUpper();
        ColumnInfo info = resolved[i] ? *resolved[i] : InferColumn(name, record.field(i), FBuffered, i);
        // Two columns of the same name (a.COD_EMPR, b.COD_EMPR) get a suffix, as datasets need.
        info.name = name;
        for (int n = 1; used.contains(info.name); ++n)
            info.name = name + u'_' + QString::number(n);
        used.append(info.name);
        FColumns.append(info);
    }
}

QueryCursor::~QueryCursor()
{
    // The statement ends before the module's access does.
    FQuery->finish();
    FQuery.reset();
}

bool QueryCursor::Fetch(QList<QVariant> &row)
{
    if (FDone || (FLimit >= 0 && FRowsRead >= FLimit)) {
        FDone = true;
        return false;
    }
    if (!FQuery->next()) {
        FDone = true;
        // A driver that reads row by row (PostgreSQL) reports a failure of a later row here.
        if (FQuery->lastError().isValid())
            throw EDatabaseError(SqlErrorText(FQuery->lastError()));
        return false;
    }
    row.resize(FWidth);
    for (int i = 0; i < FWidth; ++i)
        row[i] = FQuery->value(i);
    ++FRowsRead;
    return true;
}

bool QueryCursor::Next()
{
    // Without buffering, FRow is refilled in place, so a reference from Value() holds the row's
    // data only until the next call.
    if (!FBuffering)
        return Fetch(FRow);
    if (FBufferedNext >= FBuffered.size()) {
        FBuffered.clear();
        return false;
    }
    FRow = std::move(FBuffered[FBufferedNext]);
    // The slot is emptied as soon as its row is taken, so buffered rows are not kept after use.
    FBuffered[FBufferedNext++] = {};
    return true;
}

} // namespace kferrox::appserver
