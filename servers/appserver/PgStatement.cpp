#include "servers/appserver/PgStatement.h"

#include "core/Errors.h"
#include "servers/appserver/SqlTokenizer.h"

#include <QDateTime>
#include <QHash>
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

class PgResult;
// The statement of each connection of this thread whose rows are still coming: a connection
// runs one statement at a time, so the next one first reads the rest of it.
thread_local QHash<PGconn *, PgResult *> tPending;

class PgResult : public QSqlResult {
public:
    PgResult(const QSqlDriver *driver, PGconn *connection, QString sql)
        : QSqlResult(driver), FConnection(connection), FText(PgPlaceholders(sql).toUtf8())
    {
        setForwardOnly(true);
        setQuery(sql);
    }
    ~PgResult() override { Drain(); }

protected:
    bool reset(const QString &) override { return false; } // only the statement it was made for
    bool prepare(const QString &) override { return false; }

    bool exec() override
    {
        Drain();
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
        FreeConnection();
        if (!PQsendQueryParams(FConnection, FText.constData(), count, nullptr, values.data(), lengths.data(),
                               formats.data(), 0)) {
            Failed(nullptr);
            return false;
        }
        FPending = true;
        tPending.insert(FConnection, this);
        PQsetSingleRowMode(FConnection);
        PGresult *first = PQgetResult(FConnection);
        switch (PQresultStatus(first)) {
        case PGRES_SINGLE_TUPLE:
        case PGRES_TUPLES_OK:
            Describe(first);
            FRow = first;
            FRowIsNext = PQresultStatus(first) == PGRES_SINGLE_TUPLE;
            if (!FRowIsNext)
                Drain();
            setSelect(true);
            break;
        case PGRES_COMMAND_OK:
            FAffected = QByteArray(PQcmdTuples(first)).toInt();
            PQclear(first);
            Drain();
            setSelect(false);
            break;
        default:
            Failed(first);
            PQclear(first);
            Drain();
            return false;
        }
        setActive(true);
        return true;
    }

    bool fetch(int index) override { return index == at() + 1 && fetchNext(); }
    bool fetchFirst() override { return at() == QSql::BeforeFirstRow && fetchNext(); }
    bool fetchLast() override { return false; }
    bool fetchNext() override
    {
        if (FRowIsNext) {
            FRowIsNext = false;
            setAt(at() < 0 ? 0 : at() + 1);
            return true;
        }
        ClearRow();
        if (!FPending)
            return false;
        PGresult *next = PQgetResult(FConnection);
        switch (PQresultStatus(next)) {
        case PGRES_SINGLE_TUPLE:
            FRow = next;
            setAt(at() < 0 ? 0 : at() + 1);
            return true;
        case PGRES_TUPLES_OK:
            PQclear(next);
            Drain();
            setAt(QSql::AfterLastRow);
            return false;
        default:
            Failed(next);
            PQclear(next);
            Drain();
            setAt(QSql::AfterLastRow);
            return false;
        }
    }

    QVariant data(int field) override
    {
        if (!FRow || field < 0 || field >= PQnfields(FRow))
            return {};
        const Oid type = PQftype(FRow, field);
        if (PQgetisnull(FRow, 0, field))
            return QVariant(TypeOf(type));
        return ValueOf(type, PQgetvalue(FRow, 0, field), PQgetlength(FRow, 0, field));
    }
    bool isNull(int field) override { return !FRow || PQgetisnull(FRow, 0, field); }
    int size() override { return -1; }
    int numRowsAffected() override { return FAffected; }
    QSqlRecord record() const override { return FRecord; }
    QVariant handle() const override { return {}; }
    void detachFromResultSet() override
    {
        ClearRow();
        Drain();
    }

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
        setLastError(QSqlError(u"No se pudo ejecutar la sentencia"_s, text, QSqlError::StatementError,
                               QString::fromLatin1(state ? state : "")));
    }
    void ClearRow()
    {
        if (FRow)
            PQclear(FRow);
        FRow = nullptr;
        FRowIsNext = false;
    }

public:
    // Reads whatever the server still sends for the statement, so the connection is free.
    void Drain()
    {
        if (!FPending)
            return;
        while (PGresult *rest = PQgetResult(FConnection))
            PQclear(rest);
        FPending = false;
        if (tPending.value(FConnection) == this)
            tPending.remove(FConnection);
    }

private:
    void FreeConnection()
    {
        if (PgResult *other = tPending.value(FConnection); other && other != this) {
            other->ClearRow();
            other->Drain();
        }
        // A statement of the driver's own still reading its rows.
        if (PQtransactionStatus(FConnection) == PQTRANS_ACTIVE)
            while (PGresult *rest = PQgetResult(FConnection))
                PQclear(rest);
    }

    PGconn *FConnection;
    QByteArray FText;
    QSqlRecord FRecord;
    PGresult *FRow = nullptr;
    bool FRowIsNext = false;
    bool FPending = false;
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
