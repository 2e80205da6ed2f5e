/*
 * Reads the table and column definitions from the database and answers lookups on them without
 * further queries. Load fills a map from the engine's own catalog, passing each column through
 * FromDeclaredType so that both engines' type names end up as the same FieldType values. Columns
 * finds a table's list, Column searches that list, and Resolve tries Column over several tables.
 * Table names are stored in upper case and lookups convert their argument, so case does not
 * matter.
 */
#include "servers/appserver/SchemaCatalog.h"

#include "core/Errors.h"
#include "servers/appserver/SqlErrors.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

QString FieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String:
        return u"string"_s;
    case FieldType::SmallInt:
        return u"smallint"_s;
    case FieldType::Integer:
        return u"integer"_s;
    case FieldType::LargeInt:
        return u"largeint"_s;
    case FieldType::Float:
        return u"float"_s;
    case FieldType::DateTime:
        return u"datetime"_s;
    case FieldType::Boolean:
        return u"boolean"_s;
    case FieldType::Memo:
        return u"memo"_s;
    case FieldType::Blob:
        return u"blob"_s;
    }
    return u"string"_s;
}

// Classifies by the start of the type name, so "TIMESTAMP WITHOUT TIME ZONE" is matched by
// "TIMESTAMP" and "INTEGER" by "INT". A length in parentheses replaces the `size` argument:
// "VARCHAR(30)" with size 0 gives a String of 30. An unrecognised type also becomes a String.
ColumnInfo ColumnInfo::FromDeclaredType(const QString &name, const QString &declaredType, int size,
                                        bool required)
{
    static const QRegularExpression sized(u"\\((\\d+)\\)"_s);
    ColumnInfo info;
    info.name = name.toUpper();
    info.required = required;
    const QString t = declaredType.trimmed().toUpper();
    const auto match = sized.match(t);
    if (match.hasMatch())
        size = match.captured(1).toInt();

    if (t.startsWith(u"SMALLINT"_s)) {
        info.type = FieldType::SmallInt;
    } else if (t.startsWith(u"BIGINT"_s)) {
        info.type = FieldType::LargeInt;
    } else if (t.startsWith(u"INT"_s)) {
        info.type = FieldType::Integer;
    } else if (t.startsWith(u"DOUBLE"_s) || t.startsWith(u"FLOAT"_s) || t.startsWith(u"REAL"_s) ||
               t.startsWith(u"NUMERIC"_s) || t.startsWith(u"DECIMAL"_s)) {
        info.type = FieldType::Float;
    } else if (t.startsWith(u"TIMESTAMP"_s) || t.startsWith(u"DATE"_s)) {
        info.type = FieldType::DateTime;
    } else if (t.startsWith(u"BOOL"_s)) {
        info.type = FieldType::Boolean;
    } else if (t.startsWith(u"BYTEA"_s) || t.startsWith(u"BLOB"_s)) {
        info.type = FieldType::Blob;
    } else if (t.startsWith(u"TEXT"_s)) {
        info.type = FieldType::Memo;
    } else {
        // CHAR(n), CHARACTER, VARCHAR(n), CHARACTER VARYING
        info.type = FieldType::String;
        // "CHARACTER VARYING" also starts with CHAR, so the test for VAR keeps it from being
        // treated as blank-padded.
        info.fixed = (t.startsWith(u"CHAR"_s) && !t.contains(u"VAR"_s)) || t == u"BPCHAR"_s;
        // A text column declared without a length arrives with size 0 and is given 1, so a String
        // column never has size zero.
        info.size = size > 0 ? size : 1;
    }
    return info;
}

SchemaCatalog SchemaCatalog::Load(QSqlDatabase &db, bool postgres)
{
    SchemaCatalog catalog;
    QSqlQuery query(db);
    // Every statement runs on the same QSqlQuery, so each call discards the previous result; rows
    // must be read before the next call.
    auto run = [&](const QString &sql) {
        if (!query.exec(sql))
            throw EDatabaseError(u"No se pudo leer el catálogo de la base de datos: "_s +
                                 SqlErrorText(query.lastError()));
    };
    if (postgres) {
        // Ordering by ordinal_position matters because rows are appended as they come, and Columns
        // promises declaration order.
        run(u"SELECT table_name, column_name, data_type, COALESCE(character_maximum_length, 0), is_nullable "
            "FROM information_schema.columns WHERE table_schema = current_schema() "
            "ORDER BY table_name, ordinal_position"_s);
        while (query.next())
            catalog.FTables[query.value(0).toString().toUpper()].append(
                ColumnInfo::FromDeclaredType(query.value(1).toString(), query.value(2).toString(),
                                             query.value(3).toInt(), query.value(4).toString() == u"NO"_s));
        return catalog;
    }
    run(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"_s);
    QStringList tables;
    while (query.next())
        tables.append(query.value(0).toString());
    for (const QString &table : tables) {
        run(u"PRAGMA table_info('%1')"_s.arg(table));
        QList<ColumnInfo> &columns = catalog.FTables[table.toUpper()];
        while (query.next()) {
            // The rowid alias of an AUTOINCREMENT key is filled by the database.
            const bool notNull = query.value(3).toInt() != 0;
            // In table_info, fields 1, 2 and 3 are the name, the declared type and the not-null
            // flag. The size passed is 0 because SQLite keeps the length inside the type text, as
            // in "CHAR(8)".
            columns.append(ColumnInfo::FromDeclaredType(query.value(1).toString(), query.value(2).toString(),
                                                        0, notNull));
        }
    }
    return catalog;
}

// An unknown table yields a shared empty list, not an error. The reference returned for a known
// table points into the catalog and must not outlive it.
const QList<ColumnInfo> &SchemaCatalog::Columns(const QString &table) const
{
    static const QList<ColumnInfo> none;
    const auto it = FTables.constFind(table.toUpper());
    return it == FTables.constEnd() ? none : *it;
}

std::optional<ColumnInfo> SchemaCatalog::Column(const QString &table, const QString &column) const
{
    for (const ColumnInfo &info : Columns(table))
        if (info.name.compare(column, Qt::CaseInsensitive) == 0)
            return info;
    return std::nullopt;
}

// The fallback walks a QMap, which is sorted by key, so the answer is the same on every run:
// between BI_EMPDO and BI_EMPLE, which both have COD_EMPL, BI_EMPDO wins. Callers that need a
// particular table's definition must name it in `preferredTables`.
std::optional<ColumnInfo> SchemaCatalog::Resolve(const QString &column,
                                                 const QStringList &preferredTables) const
{
    for (const QString &table : preferredTables)
        if (auto info = Column(table, column))
            return info;
    for (auto it = FTables.constBegin(); it != FTables.constEnd(); ++it)
        if (auto info = Column(it.key(), column))
            return info;
    return std::nullopt;
}

} // namespace kferrox::appserver
