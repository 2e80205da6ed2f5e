/*
 * Writes a client's list of record changes to a provider's main table in one transaction, and
 * reports by index the records that failed. ReadDelta checks the JSON and gives it types; Apply
 * then runs each record through ApplyRecord under a savepoint, so a failed one is undone alone and
 * answered with the row CurrentRow reads back. The SQL helpers append to a shared list of bound
 * values while they build text, so they must be called in the order in which their question marks
 * appear in the statement.
 */
#include "servers/appserver/ChangeApplier.h"

#include "core/Errors.h"
#include "servers/appserver/WireError.h"

#include <QSqlRecord>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

const QString kChangedMessage = u"Registro no encontrado o modificado por otro usuario."_s;
const QString kSavepoint = u"kf_registro"_s;

// Finds a field without regard to case. No value means the field is absent, which differs from a
// JSON null: a null is still written or compared, an absent field is left out.
std::optional<QJsonValue> ValueOf(const QJsonObject &values, const QString &field)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        if (it.key().compare(field, Qt::CaseInsensitive) == 0)
            return it.value();
    return std::nullopt;
}

// Types whose old value cannot be compared exactly after a round trip.
bool Comparable(const ColumnInfo &column)
{
    return column.type != FieldType::Float && column.type != FieldType::DateTime &&
           column.type != FieldType::Memo && column.type != FieldType::Blob;
}

} // namespace

// One bad record refuses the whole list, so a caller that reads before applying has written
// nothing by then. An element that is not an object has an empty kind and is refused as unknown.
QList<DeltaRecord> ReadDelta(const QJsonArray &delta)
{
    QList<DeltaRecord> records;
    for (qsizetype i = 0; i < delta.size(); ++i) {
        const QJsonObject item = delta[i].toObject();
        const QString kind = item.value(u"kind"_s).toString();
        DeltaRecord record;
        if (kind == u"insert"_s)
            record.kind = DeltaRecord::Kind::Insert;
        else if (kind == u"modify"_s)
            record.kind = DeltaRecord::Kind::Modify;
        else if (kind == u"delete"_s)
            record.kind = DeltaRecord::Kind::Delete;
        else
            throw WireError::Malformed(
                u"El registro %1 del delta tiene un tipo desconocido (\"%2\"); use insert, modify o delete."_s
                    .arg(i)
                    .arg(kind));
        // An insert needs "new", a delete needs "old" and a modify needs both. If a modify lacks
        // both, the message names "old".
        const bool needsOld = record.kind != DeltaRecord::Kind::Insert;
        const bool needsNew = record.kind != DeltaRecord::Kind::Delete;
        if ((needsOld && !item.value(u"old"_s).isObject()) || (needsNew && !item.value(u"new"_s).isObject()))
            throw WireError::Malformed(
                u"Al registro %1 del delta (%2) le faltan sus valores \"%3\"."_s.arg(i).arg(
                    kind, needsOld && !item.value(u"old"_s).isObject() ? u"old"_s : u"new"_s));
        record.oldValues = item.value(u"old"_s).toObject();
        record.newValues = item.value(u"new"_s).toObject();
        records.append(record);
    }
    return records;
}

ChangeApplier::ChangeApplier(StatementRunner &runner, const ProviderDefinition &provider)
    : FRunner(runner), FProvider(provider), FTableColumns(runner.Catalog().Columns(provider.mainTable))
{
    // A table without known columns is refused here, because the statements below take their
    // column names from the catalog.
    if (FTableColumns.isEmpty())
        throw EDatabaseError(u"La tabla %1 del proveedor %2 no existe en la base de datos."_s.arg(
            provider.mainTable, provider.name));
}

// Only database errors count against `maxErrors`; any other exception leaves before the commit and
// ends the whole batch.
ApplyOutcome ChangeApplier::Apply(const QList<DeltaRecord> &delta, int maxErrors, const QString &user)
{
    ApplyOutcome outcome;
    ModuleAccess transaction(FRunner.Db(), user, ModuleAccess::Mode::Write);
    bool abandoned = false;
    for (qsizetype i = 0; i < delta.size(); ++i) {
        transaction.Savepoint(kSavepoint);
        try {
            ApplyRecord(transaction, delta[i]);
            transaction.Release(kSavepoint);
            ++outcome.applied;
        } catch (const EDatabaseError &e) {
            // Must come before CurrentRow, so that the row reported is the one without this
            // record's failed change. Releasing afterwards lets the next record use the same
            // savepoint name.
            transaction.RollbackTo(kSavepoint);
            transaction.Release(kSavepoint);
            outcome.errors.append({int(i), e.Message(), CurrentRow(transaction, delta[i])});
            // With 0 the first error abandons the batch, with 2 the third does, and a negative
            // limit never does, so the good records are committed beside the failed ones.
            if (maxErrors >= 0 && outcome.errors.size() > maxErrors) {
                abandoned = true;
                break;
            }
        }
    }
    if (abandoned)
        outcome.applied = 0; // the transaction rolls back as it goes
    else
        transaction.Commit();
    return outcome;
}

// Walks the table's columns, not the client's fields: fields the table lacks are dropped silently,
// and the names that reach the SQL text are the catalog's spelling.
QList<QPair<ColumnInfo, QJsonValue>> ChangeApplier::Columns(const QJsonObject &values) const
{
    QList<QPair<ColumnInfo, QJsonValue>> columns;
    for (const ColumnInfo &column : FTableColumns)
        if (const auto value = ValueOf(values, column.name))
            columns.append({column, *value});
    return columns;
}

QString ChangeApplier::Compare(const ColumnInfo &column, const QJsonValue &value,
                               QList<QVariant> &bound) const
{
    // In SQL `= NULL` is never true, so a null needs its own test. It binds nothing, which keeps
    // the values in step with the question marks.
    if (value.isNull() || value.isUndefined())
        return column.name + u" IS NULL"_s;
    bound.append(FRunner.BindJson(value, column));
    // A fixed-width column may hold trailing blanks in SQLite; trimming lets a stored "AB   "
    // match a bound "AB".
    if (column.fixed && FRunner.Db().Engine() == SqlEngine::SQLite)
        return u"RTRIM(%1) = ?"_s.arg(column.name);
    return column.name + u" = ?"_s;
}

QString ChangeApplier::KeyCondition(const QJsonObject &values, QList<QVariant> &bound) const
{
    QStringList conditions;
    QStringList missing;
    for (const QString &key : FProvider.keyFields) {
        const auto value = ValueOf(values, key);
        const auto column = FRunner.Catalog().Column(FProvider.mainTable, key);
        // A key that is absent, null or unknown to the catalog stops the statement. Leaving it out
        // of the condition would let an update or delete reach other records. All such keys are
        // gathered first, so the message names them together.
        if (!value || value->isNull() || !column)
            missing.append(key);
        else
            conditions.append(Compare(*column, *value, bound));
    }
    if (!missing.isEmpty())
        throw EDatabaseError(u"Faltan los campos llave del registro: %1."_s.arg(missing.join(u", "_s)));
    return conditions.join(u" AND "_s);
}

void ChangeApplier::ApplyRecord(ModuleAccess &access, const DeltaRecord &record)
{
    const QString &table = FProvider.mainTable;
    const QString target = FRunner.ModuleTable(table);
    QList<QVariant> bound;
    TranslatedSql sql;
    switch (record.kind) {
    case DeltaRecord::Kind::Insert: {
        const auto columns = Columns(record.newValues);
        if (columns.isEmpty())
            throw EDatabaseError(u"El registro nuevo no trae ningún campo de la tabla %1."_s.arg(table));
        QStringList names;
        QStringList marks;
        for (const auto &[column, value] : columns) {
            names.append(column.name);
            marks.append(u"?"_s);
            bound.append(FRunner.BindJson(value, column));
        }
        sql.text = u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(target, names.join(u", "_s), marks.join(u", "_s));
        if (FRunner.RunChange(access, sql, bound) == 0)
            throw EDatabaseError(kChangedMessage);
        return;
    }
    case DeltaRecord::Kind::Modify: {
        const auto columns = Columns(record.newValues);
        // Returning without an error still counts the record as applied.
        if (columns.isEmpty())
            return; // nothing of the table changed
        QStringList assignments;
        for (const auto &[column, value] : columns) {
            assignments.append(column.name + u" = ?"_s);
            bound.append(FRunner.BindJson(value, column));
        }
        // The SET values are already bound, so the key values come next and the old values last.
        // With key CODIGO, changing NOMBRE from "A" to "B" in record 7 gives SET NOMBRE = ? WHERE
        // CODIGO = ? AND NOMBRE = ?, bound as "B", 7, "A".
        QString where = KeyCondition(record.oldValues, bound);
        for (const auto &[column, value] : columns) {
            const auto old = ValueOf(record.oldValues, column.name);
            // Only columns being written are checked against their old value, so another user's
            // change to a different column does not block this one. Keys are skipped because
            // KeyCondition has already compared them.
            if (old && Comparable(column) && !FProvider.keyFields.contains(column.name, Qt::CaseInsensitive))
                where += u" AND "_s + Compare(column, *old, bound);
        }
        sql.text = u"UPDATE %1 SET %2 WHERE %3"_s.arg(target, assignments.join(u", "_s), where);
        break;
    }
    case DeltaRecord::Kind::Delete:
        sql.text = u"DELETE FROM %1 WHERE %2"_s.arg(target, KeyCondition(record.oldValues, bound));
        break;
    }
    // No row matched: the record is gone, or one of the compared values is no longer what the
    // client read.
    if (FRunner.RunChange(access, sql, bound) == 0)
        throw EDatabaseError(kChangedMessage);
}

QJsonObject ChangeApplier::CurrentRow(ModuleAccess &access, const DeltaRecord &record)
{
    // An insert has no old values, so its new keys are used; after a duplicate key this finds the
    // row already there.
    const QJsonObject &keys = record.kind == DeltaRecord::Kind::Insert ? record.newValues : record.oldValues;
    try {
        QList<QVariant> bound;
        TranslatedSql sql;
        // Through the session's view: a row of another company has no current values to show.
        sql.text = u"SELECT * FROM %1 WHERE %2"_s.arg(FRunner.ModuleTable(FProvider.mainTable),
                                                      KeyCondition(keys, bound));
        QSqlQuery query = FRunner.Run(access.Db(), sql, bound);
        if (!query.next())
            return {};
        QJsonObject row;
        const QSqlRecord fields = query.record();
        for (int i = 0; i < fields.count(); ++i) {
            const QString name = fields.fieldName(i).toUpper();
            // Columns the catalog does not list for the table are left out of the answer.
            if (const auto column = FRunner.Catalog().Column(FProvider.mainTable, name))
                row.insert(name, FRunner.WireValue(query.value(i), *column));
        }
        return row;
    } catch (const EDatabaseError &) {
        return {}; // a record without its keys has no current row to show
    }
}

} // namespace kferrox::appserver
