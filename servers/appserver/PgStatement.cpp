#include "servers/appserver/PgStatement.h"

#include "core/Errors.h"
#include "servers/appserver/SqlTokenizer.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>

#include <vector>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// Type OIDs of the catalog (pg_type), as the driver maps them.
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};

QMetaType TypeOf(Oid type)
{
    switch (type) {
    case kBool:
        return QMetaType::fromType<bool>();
    case kBytea:
        return QMetaType::fromType<QByteArray>();
    case kInt8:
        return QMetaType::fromType<qlonglong>();
    case kInt2:
    case kInt4:
        return QMetaType::fromType<int>();
    case kOid:
        return QMetaType::fromType<uint>();
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return QMetaType::fromType<double>();
    case kDate:
        return QMetaType::fromType<QDate>();
    case kTime:
        return QMetaType::fromType<QTime>();
    case kTimestamp:
    case kTimestampTz:
        return QMetaType::fromType<QDateTime>();
    default:
        return QMetaType::fromType<QString>();
    }
}

QVariant ValueOf(Oid type, const char *text, int length)
{
    switch (type) {
    case kBool:
        return text[0] == 't';
    case kBytea: {
        size_t size = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
        const QByteArray value(reinterpret_cast<const char *>(bytes), qsizetype(size));
        PQfreemem(bytes);
        return value;
    }
    case kInt8:
        return QByteArray::fromRawData(text, length).toLongLong();
    case kInt2:
    case kInt4:
        return QByteArray::fromRawData(text, length).toInt();
    case kOid:
        return QByteArray::fromRawData(text, length).toUInt();
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return QByteArray::fromRawData(text, length).toDouble();
    case kDate:
        return QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case kTime:
        return QTime::fromString(QString::fromLatin1(text, length), Qt::ISODateWithMs);
    case kTimestamp:
    case kTimestampTz: {
        // "2024-01-15 08:00:00[.ffffff][+hh]": a wall-clock time, as the driver reads it.
        QString value = QString::fromLatin1(text, length);
        value.replace(u' ', u'T');
        const qsizetype sign = value.size() >= 3 ? value.size() - 3 : 0;
        if (type == kTimestampTz && (value[sign] == u'+' || value[sign] == u'-'))
            value += u":00"_s;
        return QDateTime::fromString(value, Qt::ISODateWithMs);
    }
    default:
        return QString::fromUtf8(text, length);
    }
}

QByteArray ParameterText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? "t" : "f";
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(value.toDouble(), 'g', 17);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss.zzz"_s).toLatin1();
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toLatin1();
    default:
        return value.toString().toUtf8();
    }
}

class PgResult : public QSqlResult {
public:
    PgResult(const QSqlDriver *driver, PGconn *connection, QString sql)
        : QSqlResult(driver), FConnection(connection), FText(PgPlaceholders(sql).toUtf8())
    {
        setForwardOnly(true);
        setQuery(sql);
    }
    ~PgResult() override { Clear(); }

protected:
    bool reset(const QString &) override { return false; } // only the statement it was made for
    bool prepare(const QString &) override { return false; }

    bool exec() override
    {
        Clear();
        setActive(false);
        setAt(QSql::BeforeFirstRow);
        const int count = boundValueCount();
        std::vector<QByteArray> texts(size_t(qMax(count, 0)));
        std::vector<const char *> values(texts.size(), nullptr);
        std::vector<int> lengths(texts.size(), 0);
        std::vector<int> formats(texts.size(), 0);
        for (int i = 0; i < count; ++i) {
            const QVariant value = boundValue(i);
            if (value.isNull())
                continue;
            const bool binary = value.typeId() == QMetaType::QByteArray;
            texts[size_t(i)] = binary ? value.toByteArray() : ParameterText(value);
            values[size_t(i)] = texts[size_t(i)].constData();
            lengths[size_t(i)] = int(texts[size_t(i)].size());
            formats[size_t(i)] = binary ? 1 : 0;
        }
        // As the driver reads a result: whole, so that a failure of any row is the statement's.
        PGresult *result = PQexecParams(FConnection, FText.constData(), count, nullptr, values.data(),
                                        lengths.data(), formats.data(), 0);
        switch (PQresultStatus(result)) {
        case PGRES_TUPLES_OK:
            FResult = result;
            FRows = PQntuples(result);
            Describe(result);
            setSelect(true);
            break;
        case PGRES_COMMAND_OK:
            FAffected = QByteArray(PQcmdTuples(result)).toInt();
            PQclear(result);
            setSelect(false);
            break;
        default:
            Failed(result);
            PQclear(result);
            return false;
        }
        setActive(true);
        return true;
    }

    bool fetch(int index) override
    {
        if (index < 0 || index >= FRows)
            return false;
        setAt(index);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(FRows - 1); }
    bool fetchNext() override
    {
        if (fetch(at() < 0 ? 0 : at() + 1))
            return true;
        setAt(QSql::AfterLastRow);
        return false;
    }

    QVariant data(int field) override
    {
        if (!FResult || at() < 0 || at() >= FRows || field < 0 || field >= PQnfields(FResult))
            return {};
        const Oid type = PQftype(FResult, field);
        if (PQgetisnull(FResult, at(), field))
            return QVariant(TypeOf(type));
        return ValueOf(type, PQgetvalue(FResult, at(), field), PQgetlength(FResult, at(), field));
    }
    bool isNull(int field) override { return !FResult || at() < 0 || PQgetisnull(FResult, at(), field); }
    int size() override { return FResult ? FRows : -1; }
    int numRowsAffected() override { return FAffected; }
    QSqlRecord record() const override { return FRecord; }
    QVariant handle() const override { return {}; }
    void detachFromResultSet() override { Clear(); }

private:
    void Describe(const PGresult *result)
    {
        FRecord.clear();
        for (int i = 0; i < PQnfields(result); ++i)
            FRecord.append(QSqlField(QString::fromUtf8(PQfname(result, i)), TypeOf(PQftype(result, i))));
    }
    void Failed(const PGresult *result)
    {
        const char *message = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const QString text = QString::fromUtf8(message ? message : PQerrorMessage(FConnection)).trimmed();
        // A connection that broke says so, as the driver's own errors do.
        const QSqlError::ErrorType type =
            PQstatus(FConnection) == CONNECTION_BAD ? QSqlError::ConnectionError : QSqlError::StatementError;
        setLastError(QSqlError(u"No se pudo ejecutar la sentencia"_s, text, type,
                               QString::fromLatin1(state ? state : "")));
    }
    void Clear()
    {
        if (FResult)
            PQclear(FResult);
        FResult = nullptr;
        FRows = 0;
    }

    PGconn *FConnection;
    QByteArray FText;
    QSqlRecord FRecord;
    PGresult *FResult = nullptr;
    int FRows = 0;
    int FAffected = -1;
};

} // namespace

QString PgPlaceholders(const QString &sql)
{
    const SqlTokens tokens = TokenizeSql(sql, SqlQuoting::PostgreSQL);
    QString out;
    qsizetype copied = 0;
    int number = 0;
    for (const SqlToken &t : tokens) {
        if (!t.Is(SqlToken::Type::Operator) || t.text != u"?"_s)
            continue;
        out += QStringView(sql).mid(copied, t.at - copied);
        out += u'$' + QString::number(++number);
        copied = t.at + 1;
    }
    return out + QStringView(sql).mid(copied);
}

std::shared_ptr<QSqlQuery> NewPgQuery(QSqlDatabase &db, const QString &sql)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        throw EDatabaseError(u"El controlador PostgreSQL de Qt no entrega su conexión."_s);
    PGconn *connection = *static_cast<PGconn *const *>(handle.constData());
    return std::make_shared<QSqlQuery>(new PgResult(db.driver(), connection, sql));
}

} // namespace kferrox::appserver
