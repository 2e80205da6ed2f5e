#pragma once
// The columns of every table as the database declares them, read once at start-up. Result
// fields take their wire type, size and required flag from here, so that a column reads the
// same on SQLite and on PostgreSQL; delta values are converted by it before they are written.

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace kferrox::appserver {

enum class FieldType { String, SmallInt, Integer, LargeInt, Float, DateTime, Boolean, Memo, Blob };

// The names of the wire protocol: string, smallint, integer, largeint, float, datetime,
// boolean, memo, blob.
QString FieldTypeName(FieldType type);

struct ColumnInfo {
    QString name; // upper case
    FieldType type = FieldType::String;
    int size = 0;       // characters, for String
    bool fixed = false; // CHAR(n): blank-padded
    bool required = false;

    // From a declared SQL type as either engine reports it ("CHAR(8)", "character varying",
    // "TIMESTAMP", "double precision", ...).
    static ColumnInfo FromDeclaredType(const QString &name, const QString &declaredType, int size,
                                       bool required);
};

class SchemaCatalog {
public:
    // Throws EDatabaseError when the catalog cannot be read.
    static SchemaCatalog Load(QSqlDatabase &db, bool postgres);

    bool HasTable(const QString &table) const { return FTables.contains(table.toUpper()); }
    const QList<ColumnInfo> &Columns(const QString &table) const;
    std::optional<ColumnInfo> Column(const QString &table, const QString &column) const;
    // The column in the first of `preferredTables` that has it, else in the first table (by
    // name) that has it.
    std::optional<ColumnInfo> Resolve(const QString &column, const QStringList &preferredTables) const;
    QStringList Tables() const { return FTables.keys(); }

private:
    QMap<QString, QList<ColumnInfo>> FTables; // upper-case table name -> columns in order
};

} // namespace kferrox::appserver
