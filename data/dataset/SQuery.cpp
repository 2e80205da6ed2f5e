/*
 * Runs SQL text through QtSql, loads the result into the in-memory dataset and writes edited rows
 * back as generated INSERT, UPDATE or DELETE statements. Opening and executing share one path:
 * blocks are expanded, named parameters become positional, and Run prepares, binds and executes.
 * An immediate post calls WriteRow for its one row, while deletes and cached changes go through
 * ApplyUpdates, which calls WriteRow for the changed rows in a transaction. A row's status and
 * original values decide its statement, so changes are merged only after a successful write.
 */
#include "data/dataset/SQuery.h"

#include "core/Errors.h"
#include "data/dataset/FieldValue.h"
#include "data/dataset/SDatabase.h"
#include "data/dataset/SqlText.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kferrox {

namespace {

TFieldType FieldTypeOf(const QSqlField &field)
{
    switch (field.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
        return TFieldType::ftSmallint;
    case QMetaType::Int:
        return field.isAutoValue() ? TFieldType::ftAutoInc : TFieldType::ftInteger;
    // Unsigned 32-bit values reach 4294967295, beyond a signed int, so they are widened to 64
    // bits.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TFieldType::ftLargeint;
    case QMetaType::Float:
    case QMetaType::Double:
        return TFieldType::ftFloat;
    case QMetaType::Bool:
        return TFieldType::ftBoolean;
    case QMetaType::QDate:
        return TFieldType::ftDate;
    case QMetaType::QTime:
        return TFieldType::ftTime;
    case QMetaType::QDateTime:
        return TFieldType::ftDateTime;
    case QMetaType::QByteArray:
        return TFieldType::ftBlob;
    default:
        return TFieldType::ftString;
    }
}

QMetaType MetaTypeOf(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return QMetaType(QMetaType::Int);
    case TFieldType::ftLargeint:
        return QMetaType(QMetaType::LongLong);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return QMetaType(QMetaType::Double);
    case TFieldType::ftBoolean:
        return QMetaType(QMetaType::Bool);
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return QMetaType(QMetaType::QDateTime);
    case TFieldType::ftBlob:
        return QMetaType(QMetaType::QByteArray);
    default:
        return QMetaType(QMetaType::QString);
    }
}

QVariant ToBinding(const Variant &value, TFieldType type)
{
    // A null still carries a type, so the driver can tell a null integer from null text; dates and
    // times all use QDateTime.
    if (value.IsEmptyOrNull())
        return QVariant(MetaTypeOf(type));
    return value.ToQVariant();
}

// Runs `sql` with ":NAME" placeholders bound from `valueOf`, raising the database's text.
QSqlQuery Run(QSqlDatabase db, const QString &sql, const std::function<QVariant(const QString &)> &valueOf)
{
    const PositionalSql positional = SqlToPositional(sql);
    QSqlQuery query(db);
    // Must be set before execution; rows are read once and in order, so they need not be cached
    // for moving back.
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble); // packed decimals read as doubles
    if (!query.prepare(positional.Text))
        throw EDatabaseError(query.lastError().text());
    // A name used twice occurs twice in the list, so "A = :X OR B = :X" binds the value of X once
    // for each of its two marks.
    for (const QString &name : positional.Occurrences)
        query.addBindValue(valueOf(name));
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
    return query;
}

} // namespace

SQuery::SQuery(QObject *owner) : TDataSet(owner)
{
    SetLogChanges(true);
    FSQL.OnChange = [this] { SQLChanged(); };
}

SQuery::~SQuery()
{
    // The handler captures this object, so it is detached before the members are destroyed.
    FSQL.OnChange = nullptr;
}

void SQuery::SetConnection(SDatabase *value)
{
    if (FConnection == value)
        return;
    Close();
    FConnection = value;
}

void SQuery::SQLChanged()
{
    Close();
    // The raw text is parsed, blocks included, so parameters of every engine's block are seen
    // here, although only those left after expansion are bound.
    FParams.ParseSQL(FSQL.Text());
}

SDatabase &SQuery::CheckConnection() const
{
    if (!FConnection)
        throw EDatabaseError(QStringLiteral("%1: no tiene conexión a la base de datos asignada").arg(Name()));
    FConnection->Open();
    return *FConnection;
}

QString SQuery::ExpandedSQL() const
{
    return ExpandConditionalBlocks(FSQL.Text(), FConnection ? FConnection->Engine() : QString());
}

void SQuery::InternalOpen()
{
    SDatabase &db = CheckConnection();
    QSqlQuery query = Run(db.Database(), ExpandedSQL(), [this](const QString &name) {
        const TParam &p = FParams.ParamByName(name);
        return ToBinding(p.Value(), p.DataType());
    });
    if (!query.isSelect())
        throw EDatabaseError(QStringLiteral("%1: la sentencia no devuelve filas; use ExecSQL").arg(Name()));
    const QSqlRecord record = query.record();
    QList<TColumnDef> columns;
    for (int c = 0; c < record.count(); ++c) {
        const QSqlField field = record.field(c);
        const TFieldType type = FieldTypeOf(field);
        // QtSql gives a negative length when it is unknown; such text columns, and all other
        // types, get size 0.
        columns.append({field.name(), type, IsTextType(type) && field.length() > 0 ? field.length() : 0,
                        field.requiredStatus() == QSqlField::Required});
    }
    const std::vector<int> map = BindColumns(columns);
    while (query.next()) {
        VariantArray values;
        values.reserve(record.count());
        for (int c = 0; c < record.count(); ++c)
            values.append(Variant::FromQVariant(query.value(c)));
        AddFetchedRow(std::move(values), map);
    }
    // next() returns false on an error as well as after the last row, so without this check a
    // broken fetch would pass for a short result.
    if (query.lastError().isValid())
        throw EDatabaseError(query.lastError().text());
}

void SQuery::ExecSQL()
{
    SDatabase &db = CheckConnection();
    Close();
    QSqlQuery query = Run(db.Database(), ExpandedSQL(), [this](const QString &name) {
        const TParam &p = FParams.ParamByName(name);
        return ToBinding(p.Value(), p.DataType());
    });
    // QtSql gives -1 when the driver cannot tell. If the statement fails, the previous count
    // stays.
    FRowsAffected = query.numRowsAffected();
}

void SQuery::SetCachedUpdates(bool value)
{
    if (FCachedUpdates == value)
        return;
    // With caching off, the next delete calls ApplyUpdates, which writes every changed row, so
    // leftover cached edits would go out with it.
    if (!value && ChangeCount() > 0)
        throw EDatabaseError(
            QStringLiteral("%1: aplique o cancele los cambios pendientes primero").arg(Name()));
    FCachedUpdates = value;
}

QString SQuery::TargetTable() const
{
    if (!UpdateTableName.isEmpty())
        return UpdateTableName;
    if (!SMainTable.isEmpty())
        return SMainTable;
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+([A-Za-z_][A-Za-z0-9_.]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    // For "SELECT * FROM dbo.Clientes c" this captures "dbo.Clientes"; the alias is left out
    // because a space ends the name.
    const auto m = from.match(FSQL.Text());
    if (!m.hasMatch())
        throw EDatabaseError(
            QStringLiteral("%1: no se sabe a qué tabla escribir; indique UpdateTableName").arg(Name()));
    return m.captured(1);
}

void SQuery::WriteRow(const TDataRow &row)
{
    // Column names come from the query's own fields, so nothing outside goes into the text.
    QStringList columns, where;
    // The order must follow the "?" marks: SET values first, then WHERE values. Changing NOMBRE
    // from Ana to Eva with KeyFields "ID" and original ID 7 gives "SET NOMBRE = ? WHERE ID = ?"
    // with Eva, then 7.
    QList<QPair<int, bool>> binds; // field, from the original values
    const QStringList keys = KeyFields.split(u';', Qt::SkipEmptyParts);
    auto isKey = [&](const TField &f) {
        // Without key fields, comparing the other original values also detects another user's
        // edit: the row no longer matches and zero rows are affected.
        if (keys.isEmpty())
            return f.DataType() != TFieldType::ftBlob && f.DataType() != TFieldType::ftMemo;
        for (const QString &k : keys)
            if (k.trimmed().compare(f.FieldName(), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString sql;
    const QString table = TargetTable();
    if (row.Status == TUpdateStatus::usInserted) {
        QStringList marks;
        for (int f = 0; f < FieldCount(); ++f) {
            // Leaving nulls out of the INSERT lets the table's own column defaults apply.
            if (Fields(f).Calculated() || row.Values.at(f).IsEmptyOrNull())
                continue;
            columns.append(Fields(f).FieldName());
            marks.append(QStringLiteral("?"));
            binds.append({f, false});
        }
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, columns.join(u", "), marks.join(u", "));
    } else {
        if (row.Status == TUpdateStatus::usModified) {
            for (int f = 0; f < FieldCount(); ++f) {
                if (Fields(f).Calculated() || row.Values.at(f) == row.Original.at(f))
                    continue;
                columns.append(Fields(f).FieldName() + QStringLiteral(" = ?"));
                binds.append({f, false});
            }
            // An UPDATE with an empty SET list is not valid SQL, and there is nothing to write.
            if (columns.isEmpty())
                return;
        }
        for (int f = 0; f < FieldCount(); ++f) {
            const TField &field = Fields(f);
            if (field.Calculated() || !isKey(field))
                continue;
            // "= NULL" is never true in SQL, so a null original needs IS NULL, which has no mark
            // and therefore no bound value.
            if (row.Original.at(f).IsEmptyOrNull()) {
                where.append(field.FieldName() + QStringLiteral(" IS NULL"));
                continue;
            }
            where.append(field.FieldName() + QStringLiteral(" = ?"));
            // The original value finds the row even when the key itself was edited.
            binds.append({f, true});
        }
        sql = row.Status == TUpdateStatus::usModified
                  ? QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                        .arg(table, columns.join(u", "), where.join(u" AND "))
                  : QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where.join(u" AND "));
    }
    QSqlQuery query(CheckConnection().Database());
    if (!query.prepare(sql))
        throw EDatabaseError(query.lastError().text());
    for (const auto &[f, original] : std::as_const(binds))
        query.addBindValue(ToBinding(original ? row.Original.at(f) : row.Values.at(f), Fields(f).DataType()));
    if (!query.exec())
        throw EDatabaseError(query.lastError().text());
    if (row.Status != TUpdateStatus::usInserted && query.numRowsAffected() == 0)
        throw EDatabaseError(
            QStringLiteral("%1: el registro ya no existe en %2 o fue cambiado por otro usuario")
                .arg(Name(), table));
}

void SQuery::InternalPost(TDataRow &row, bool)
{
    if (FCachedUpdates)
        return;
    WriteRow(row);
    MergeRow(row);
}

void SQuery::InternalDelete()
{
    // The base call comes first because ApplyUpdates looks for the deleted row among ChangedRows.
    TDataSet::InternalDelete();
    if (!FCachedUpdates)
        ApplyUpdates();
}

int SQuery::ApplyUpdates()
{
    if (!Active())
        return 0;
    CheckBrowseMode();
    const std::vector<TDataRow *> rows = ChangedRows();
    if (rows.empty())
        return 0;
    SDatabase &db = CheckConnection();
    // Inside a caller's transaction the writes join it, and both commit and rollback are left to
    // the caller.
    const bool ownTransaction = !db.InTransaction();
    if (ownTransaction)
        db.StartTransaction();
    try {
        for (const TDataRow *row : rows)
            WriteRow(*row);
        if (ownTransaction)
            db.Commit();
    } catch (...) {
        if (ownTransaction)
            db.Rollback();
        throw;
    }
    MergeAllChanges();
    return int(rows.size());
}

void SQuery::CancelUpdates()
{
    if (!Active())
        return;
    Cancel();
    const TBookmark current = GetBookmark();
    // The rows are gathered beforehand and reverted last to first; the bookmark, taken once the
    // pending edit is cancelled, then restores the position.
    const std::vector<TDataRow *> rows = ChangedRows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        RevertRow(**it);
    ResyncTo(current);
}

} // namespace kferrox
