#include "servers/appserver/StatementRunner.h"

#include "core/Errors.h"
#include "core/VariantJson.h"
#include "servers/appserver/Database.h"
#include "servers/appserver/PgStatement.h"
#include "servers/appserver/QueryCursor.h"
#include "servers/appserver/SqlErrors.h"
#include "servers/appserver/SqliteDirectChange.h"
#include "servers/appserver/SqliteGuard.h"
#include "servers/appserver/WireError.h"

#include <QDateTime>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// A null of type QString instead of an invalid QVariant: isNull() holds, yet the value still
// carries a type when it is bound.
QVariant TypedNull()
{
    return QVariant(QMetaType::fromType<QString>());
}

// Digits at fixed places of `text`, or -1.
int Digits(QStringView text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        // Only ASCII digits count, so a sign or a blank gives -1. The caller must have checked the
        // length, since the text is indexed without a test here.
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss" or "yyyy-MM-dd hh:mm:ss.zzz" (also with a 'T'), as the
// server writes date-times: read as they stand, a wall-clock value with no time zone, so no
// value pays for a time-zone look-up. Anything else is left to the general parser.
std::optional<TDateTime> ReadStoredDateTime(QStringView text)
{
    // The lengths of the three layouts. The test also keeps every fixed position read below inside
    // the text.
    if (text.size() != 10 && text.size() != 19 && text.size() != 23)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const QDate date(Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2));
    if (!date.isValid())
        return std::nullopt;
    if (text.size() == 10)
        return TDateTime::FromQDate(date);
    if ((text[10] != u' ' && text[10] != u'T') || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    // No fraction means 0 ms, ".250" means 250, and a 23-character text without the point or with
    // a non-digit after it means -1. qMax only keeps that -1 out of QTime; the test below still
    // refuses the text.
    const int ms = text.size() == 23 ? (text[19] == u'.' ? Digits(text, 20, 3) : -1) : 0;
    const QTime time(Digits(text, 11, 2), Digits(text, 14, 2), Digits(text, 17, 2), qMax(ms, 0));
    if (ms < 0 || !time.isValid())
        return std::nullopt;
    // UTC has no skipped or repeated hours, so every time that passed the tests makes a valid
    // QDateTime.
    return TDateTime::FromQDateTime(QDateTime(date, time, Qt::UTC));
}

// [[noreturn]] is what lets the cases of BindJson end in this call without a break or a return.
[[noreturn]] void BadValue(const ColumnInfo &column, const QJsonValue &value)
{
    throw EDatabaseError(u"El valor %1 no es válido para el campo %2 (%3)."_s.arg(
        value.isString() ? u'"' + value.toString() + u'"' : QString::number(value.toDouble()), column.name,
        FieldTypeName(column.type)));
}

} // namespace

// Goes from the cheapest reading to the most general: by the variant's type, by the fixed layouts,
// then by Qt's ISO parser. Text that none of them reads gives nullopt, which WireValue sends as
// null.
std::optional<TDateTime> ReadDateTime(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return TDateTime::FromQDateTime(value.toDateTime());
    case QMetaType::QDate:
        return TDateTime::FromQDate(value.toDate());
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return TDateTime(value.toDouble());
    default:
        break;
    }
    QString text = value.toString().trimmed();
    if (const std::optional<TDateTime> stored = ReadStoredDateTime(text))
        return stored;
    if (text.size() == 10) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            return TDateTime::FromQDate(date);
    }
    // The ISO form wants a 'T' between date and time. This parser also takes what the fixed
    // layouts leave out, such as a time without seconds.
    text.replace(u' ', u'T');
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (dt.isValid())
        return TDateTime::FromQDateTime(dt);
    return std::nullopt;
}

// Milliseconds are written even when zero, so midnight ends in "00:00:00.000". The constant width
// lets SQLite compare stored texts in date order, and ReadStoredDateTime takes them by its
// 23-character case.
QString DateTimeText(const Variant &value)
{
    return value.ToDateTime().ToQDateTime().toString(u"yyyy-MM-dd hh:mm:ss.zzz"_s);
}

// The set of company tables is worked out once, here; a table added to the catalog later would
// keep its real name in ModuleTable.
StatementRunner::StatementRunner(Database &database, const SchemaCatalog &catalog)
    : FCompanyTables(CompanyTables(catalog)), FDatabase(database), FCatalog(catalog)
{
}

// The set holds upper-case names, hence the toUpper() for the look-up only. A module statement
// that skipped this call would name the real table, which the authorizer refuses outside the views
// and triggers.
QString StatementRunner::ModuleTable(const QString &table) const
{
    if (FDatabase.Engine() == SqlEngine::SQLite && FCompanyTables.contains(table.toUpper()))
        return ShadowName(table);
    return table;
}

// Booleans become 1 or 0, as in BindJson, so a column holds the same form whichever way the value
// came.
QVariant StatementRunner::BindValue(const Variant &value) const
{
    using K = Variant::Kind;
    switch (value.kind()) {
    case K::Empty:
    case K::Null:
        return TypedNull();
    case K::Bool:
        return value.ToBool() ? 1 : 0;
    case K::SmallInt:
    case K::Integer:
    case K::Int64:
        return value.ToInt64();
    case K::Double:
        return value.ToDouble();
    case K::DateTime:
        return DateTimeText(value);
    case K::String:
        return value.ToString();
    case K::Bytes:
        return value.ToBytes();
    case K::Array:
        break;
    }
    throw EDatabaseError(u"Un valor de parámetro no puede ser un arreglo."_s);
}

// The column's type decides which kind of JSON is accepted; a mismatch throws instead of being
// converted silently. Null and absent both bind a null, whatever the type.
QVariant StatementRunner::BindJson(const QJsonValue &value, const ColumnInfo &column) const
{
    if (value.isNull() || value.isUndefined())
        return TypedNull();
    switch (column.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: {
        // Whole numbers may also come as text: " 42 " is trimmed and binds 42, while "4.2" fails
        // toLongLong.
        if (const std::optional<qint64> whole = JsonWholeNumber(value))
            return *whole;
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (value.isString() && ok)
            return n;
        BadValue(column, value);
    }
    case FieldType::Float:
        if (value.isDouble())
            return value.toDouble();
        BadValue(column, value);
    case FieldType::DateTime:
        if (value.isDouble())
            return DateTimeText(Variant(TDateTime(value.toDouble())));
        BadValue(column, value);
    case FieldType::Boolean:
        if (value.isBool())
            return value.toBool() ? 1 : 0;
        BadValue(column, value);
    case FieldType::Blob: {
        // With this option a stray character refuses the whole value instead of being skipped.
        // Empty text is valid and binds zero bytes, which is not the same as null.
        auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
        if (value.isString() && bytes)
            return *bytes;
        BadValue(column, value);
    }
    case FieldType::String:
    case FieldType::Memo:
        break;
    }
    if (!value.isString())
        BadValue(column, value);
    QString text = value.toString();
    // Fixed text comes back padded; SQLite keeps what it is given, so the blanks go again.
    if (column.fixed && FDatabase.Engine() == SqlEngine::SQLite) {
        // For a fixed column of size 5, "AB   " is stored as "AB", and WireValue pads it to five
        // again. Text of blanks alone becomes empty.
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == u' ')
            --end;
        text.truncate(end);
    }
    return text;
}

QJsonValue StatementRunner::WireValue(const QVariant &value, const ColumnInfo &info) const
{
    if (value.isNull())
        return QJsonValue::Null;
    switch (info.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt: {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        // Text such as "3.0" is no integer to toLongLong, so it goes through double and is rounded
        // to 3.
        return ok ? QJsonValue(n) : QJsonValue(qRound64(value.toDouble()));
    }
    case FieldType::Float:
        return value.toDouble();
    case FieldType::DateTime: {
        const auto dt = ReadDateTime(value);
        return dt ? QJsonValue(dt->Value()) : QJsonValue(QJsonValue::Null);
    }
    case FieldType::Boolean:
        return value.toBool();
    case FieldType::Blob:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case FieldType::String:
        // leftJustified pads but does not cut: with size 5, "AB" gets three blanks and a longer
        // text stays whole.
        if (info.fixed && FDatabase.Engine() == SqlEngine::SQLite)
            return value.toString().leftJustified(info.size, u' ');
        return value.toString();
    case FieldType::Memo:
        return value.toString();
    }
    return value.toString();
}

// Gives one value per placeholder, not per name: placeholders A, B, A with A=1 and B=2 give 1, 2,
// 1.
QList<QVariant> StatementRunner::PlaceholderValues(const TranslatedSql &sql,
                                                   const QHash<QString, Variant> &values) const
{
    QList<QVariant> bound;
    for (const QString &name : sql.placeholders) {
        // Tested before the look-up, so the server's clock wins over any value sent under this
        // name.
        if (name == SqlDialect::kNowParameter) {
            bound.append(DateTimeText(Variant(TDateTime::Now())));
            continue;
        }
        // A name that is absent is an error; a name present with a null Variant binds a null.
        const auto it = values.constFind(name);
        if (it == values.constEnd())
            throw WireError::Malformed(u"Falta el valor del parámetro :%1 de la consulta."_s.arg(name));
        bound.append(BindValue(*it));
    }
    return bound;
}

QSqlQuery StatementRunner::Run(QSqlDatabase &db, const TranslatedSql &sql,
                               const QList<QVariant> &placeholderValues)
{
    return std::move(*Exec(db, sql, placeholderValues, false));
}

std::shared_ptr<QSqlQuery> StatementRunner::RunKept(QSqlDatabase &db, const TranslatedSql &sql,
                                                    const QList<QVariant> &placeholderValues)
{
    return Exec(db, sql, placeholderValues, !sql.placeholders.isEmpty());
}

void StatementRunner::Fail(const QSqlError &error)
{
    // The authorizer's reason tells more than SQLite's "not authorized".
    const QString denial = FDatabase.Engine() == SqlEngine::SQLite ? TakeSqliteDenial() : QString();
    throw EDatabaseError(denial.isEmpty() ? SqlErrorText(error) : denial);
}

std::shared_ptr<QSqlQuery> StatementRunner::Exec(QSqlDatabase &db, const TranslatedSql &sql,
                                                 const QList<QVariant> &placeholderValues, bool keep)
{
    const bool sqlite = FDatabase.Engine() == SqlEngine::SQLite;
    std::shared_ptr<QSqlQuery> query;
    TakeSqliteDenial();
    if (!sqlite) {
        // One statement by the extended protocol, its values apart from its text.
        query = NewPgQuery(db, sql.text);
    } else if (keep) {
        // What SQLite's authorizer allowed while preparing holds for the same context only.
        QSqlError error;
        query = Database::PrepareRepeated(db, sql.text, sqlite ? SqliteStatementContext() : QString(), error);
        if (!query)
            Fail(error);
    } else {
        query = std::make_shared<QSqlQuery>(db);
        query->setForwardOnly(true);
        if (!query->prepare(sql.text))
            Fail(query->lastError());
    }
    if (sqlite)
        CheckSqliteReadOnly(*query);
    for (qsizetype i = 0; i < placeholderValues.size(); ++i)
        query->bindValue(int(i), placeholderValues[i]);
    if (!query->exec()) {
        const QSqlError error = query->lastError();
        query->finish();
        Fail(error);
    }
    return query;
}

std::unique_ptr<QueryCursor> StatementRunner::OpenQuery(const TranslatedSql &sql,
                                                        const QHash<QString, Variant> &values,
                                                        int packetRecords, const QString &user)
{
    // The values are matched before the cursor is built, so a missing parameter is reported
    // without running anything.
    return std::make_unique<QueryCursor>(*this, sql, PlaceholderValues(sql, values), packetRecords, user);
}

int StatementRunner::Execute(ModuleAccess &access, const TranslatedSql &sql,
                             const VariantArray &valuesInOrder)
{
    // Compared with the distinct names: a statement that uses :A twice and :B once takes two
    // values.
    const QStringList names = sql.ParameterNames();
    if (names.size() != valuesInOrder.size())
        throw EDatabaseError(
            u"La sentencia tiene %1 parámetro(s) (%2) y se enviaron %3 valor(es)."_s.arg(names.size())
                .arg(names.isEmpty() ? u"ninguno"_s : u':' + names.join(u", :"_s))
                .arg(valuesInOrder.size()));
    QHash<QString, Variant> values;
    for (qsizetype i = 0; i < names.size(); ++i)
        values.insert(names[i], valuesInOrder[i]);
    return RunChange(access, sql, PlaceholderValues(sql, values));
}

int StatementRunner::RunChange(ModuleAccess &access, const TranslatedSql &sql,
                               const QList<QVariant> &placeholderValues)
{
    const qint64 before = access.ChangeCounter();
    if (FDatabase.Engine() == SqlEngine::SQLite && placeholderValues.size() >= kDirectChangeValues) {
        RunSqliteChangeDirectly(access.Db(), sql.text, placeholderValues);
        return int(access.ChangeCounter() - before);
    }
    const std::shared_ptr<QSqlQuery> query = RunKept(access.Db(), sql, placeholderValues);
    const int affected = before < 0 ? query->numRowsAffected() : int(access.ChangeCounter() - before);
    query->finish();
    return affected;
}

} // namespace kferrox::appserver
