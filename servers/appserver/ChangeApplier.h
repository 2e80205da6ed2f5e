#pragma once
// Applies a dataset's change log to a provider's main table: every record in order, inside
// one transaction. A record that fails is undone alone (a savepoint) and reported with the
// row as the table holds it now; when the failures exceed maxErrors (-1: no limit) the whole
// transaction is rolled back and nothing counts as applied.

#include "servers/appserver/ProviderRegistry.h"
#include "servers/appserver/StatementRunner.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kferrox::appserver {

struct DeltaRecord {
    enum class Kind { Insert, Modify, Delete };
    Kind kind;
    QJsonObject oldValues; // modify, delete: as fetched
    QJsonObject newValues; // insert: all fields; modify: the changed ones
};

// Throws WireError::Malformed for a record of unknown kind or without the values it needs.
QList<DeltaRecord> ReadDelta(const QJsonArray &delta);

struct RecordError {
    int index;
    QString message;
    QJsonObject current; // empty: the row does not exist
};

struct ApplyOutcome {
    int applied = 0;
    QList<RecordError> errors;
};

class ChangeApplier {
public:
    ChangeApplier(StatementRunner &runner, const ProviderDefinition &provider);

    // Applies for the session of `user`, held to its rights like any of its statements.
    ApplyOutcome Apply(const QList<DeltaRecord> &delta, int maxErrors, const QString &user);

private:
    void ApplyRecord(ModuleAccess &access, const DeltaRecord &record);
    QJsonObject CurrentRow(ModuleAccess &access, const DeltaRecord &record);
    // The table's columns named in `values`; fields of the dataset that are no column
    // (calculated or joined ones) are left out.
    QList<QPair<ColumnInfo, QJsonValue>> Columns(const QJsonObject &values) const;
    // "K1 = ? AND K2 = ?" over the key fields, their values from `values`.
    QString KeyCondition(const QJsonObject &values, QList<QVariant> &bound) const;
    QString Compare(const ColumnInfo &column, const QJsonValue &value, QList<QVariant> &bound) const;

    StatementRunner &FRunner;
    const ProviderDefinition &FProvider;
    QList<ColumnInfo> FTableColumns;
};

} // namespace kferrox::appserver
