#pragma once
// Runs translated statements on this thread's connection: provider queries read-only, with
// their result as field definitions and rows of the wire protocol; data changes with their
// values bound in order. Values are always bound, never written into the text.

#include "core/Variant.h"
#include "servers/appserver/Database.h"
#include "servers/appserver/SchemaCatalog.h"
#include "servers/appserver/SqlDialect.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>
#include <optional>

namespace kferrox::appserver {

class QueryCursor;

class StatementRunner {
public:
    StatementRunner(Database &database, const SchemaCatalog &catalog);

    // A provider query for the session of `user`, run and ready to be read row by row. Every
    // placeholder takes the value of its name from `values` (upper-case names); a name without
    // value raises EWireMalformed. packetRecords: -1 all rows, 0 none (field definitions only),
    // n the first n rows.
    std::unique_ptr<QueryCursor> OpenQuery(const TranslatedSql &sql, const QHash<QString, Variant> &values,
                                           int packetRecords, const QString &user);

    // One INSERT, UPDATE or DELETE of the module inside `access`, with `valuesInOrder` bound
    // to the distinct parameter names in order of first appearance. Returns the rows affected.
    int Execute(ModuleAccess &access, const TranslatedSql &sql, const VariantArray &valuesInOrder);
    // A data change of the server's making inside `access`; returns the rows it changed.
    int RunChange(ModuleAccess &access, const TranslatedSql &sql, const QList<QVariant> &placeholderValues);

    // The name under which the module's statements reach `table` (SqliteGuard's view on SQLite).
    QString ModuleTable(const QString &table) const;

    // Runs a statement with values already matched to each placeholder; for the server's own
    // statements (apply, login). Returns the executed query.
    QSqlQuery Run(QSqlDatabase &db, const TranslatedSql &sql, const QList<QVariant> &placeholderValues);
    // As Run, but a statement with parameters (the kind that repeats) is prepared once on the
    // connection and kept for its next runs: finish() the query once it is read.
    std::shared_ptr<QSqlQuery> RunKept(QSqlDatabase &db, const TranslatedSql &sql,
                                       const QList<QVariant> &placeholderValues);

    // A wire value as the database takes it for a column of `type`.
    QVariant BindValue(const Variant &value) const;
    QVariant BindJson(const QJsonValue &value, const ColumnInfo &column) const;
    // A database value as the wire carries it for a field of `info`.
    QJsonValue WireValue(const QVariant &value, const ColumnInfo &info) const;

    Database &Db() { return FDatabase; }
    const SchemaCatalog &Catalog() const { return FCatalog; }

private:
    std::shared_ptr<QSqlQuery> Exec(QSqlDatabase &db, const TranslatedSql &sql,
                                    const QList<QVariant> &placeholderValues, bool keep);
    [[noreturn]] void Fail(const QSqlError &error);
    QSet<QString> FCompanyTables;
    QList<QVariant> PlaceholderValues(const TranslatedSql &sql, const QHash<QString, Variant> &values) const;

    Database &FDatabase;
    const SchemaCatalog &FCatalog;
};

// Date-times travel as text in this layout on both engines (SQLite stores it as is).
QString DateTimeText(const Variant &value);
// A date-time as either engine hands it over (a QDateTime, a number or the stored text).
std::optional<TDateTime> ReadDateTime(const QVariant &value);

} // namespace kferrox::appserver
