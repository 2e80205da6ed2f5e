#include "servers/appserver/SqliteDirectChange.h"

#include "core/Errors.h"
#include "servers/appserver/SqliteGuard.h"

#include <QByteArray>
#include <QDateTime>
#include <QTime>

#include <sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace kferrox::appserver {

namespace {

struct FinalizeStatement {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

[[noreturn]] void Fail(sqlite3 *connection)
{
    const QString denial = TakeSqliteDenial();
    throw EDatabaseError(denial.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(connection)) : denial);
}

bool IsNull(const QVariant &value)
{
    if (value.isNull())
        return true;
    switch (value.userType()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    default:
        return false;
    }
}

int BindText(sqlite3_stmt *statement, int index, const QString &text)
{
    return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * sizeof(QChar)),
                               SQLITE_TRANSIENT);
}

// As Qt's driver binds each kind of value.
int Bind(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (IsNull(value))
        return sqlite3_bind_null(statement, index);
    switch (value.userType()) {
    case QMetaType::QByteArray: {
        const auto *bytes = static_cast<const QByteArray *>(value.constData());
        return sqlite3_bind_blob(statement, index, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::QDateTime:
        return BindText(statement, index, value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return BindText(statement, index, value.toTime().toString(u"hh:mm:ss.zzz"));
    case QMetaType::QString: {
        const auto *text = static_cast<const QString *>(value.constData());
        return sqlite3_bind_text16(statement, index, text->utf16(), int(text->size() * sizeof(QChar)),
                                   SQLITE_STATIC);
    }
    default:
        return BindText(statement, index, value.toString());
    }
}

} // namespace

void RunSqliteChangeDirectly(QSqlDatabase &db, const QString &text, const QList<QVariant> &values)
{
    sqlite3 *connection = SqliteHandle(db);
    TakeSqliteDenial();
    const QByteArray utf8 = text.toUtf8();
    sqlite3_stmt *prepared = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v3(connection, utf8.constData(), int(utf8.size()), 0, &prepared, &tail) != SQLITE_OK)
        Fail(connection);
    const Statement statement(prepared);
    if (!statement)
        throw EDatabaseError(u"La sentencia está vacía."_s);
    // Qt's driver refuses a second statement in the same text; so does this.
    if (!QByteArray(tail).trimmed().isEmpty())
        throw EDatabaseError(u"Unable to execute multiple statements at a time"_s);
    CheckSqliteReadOnly(statement.get());
    if (sqlite3_bind_parameter_count(statement.get()) != values.size())
        throw EDatabaseError(u"Parameter count mismatch"_s);
    for (qsizetype i = 0; i < values.size(); ++i)
        if (Bind(statement.get(), int(i + 1), values.at(i)) != SQLITE_OK)
            Fail(connection);
    int step = SQLITE_ROW;
    while (step == SQLITE_ROW)
        step = sqlite3_step(statement.get());
    if (step != SQLITE_DONE)
        Fail(connection);
}

} // namespace kferrox::appserver
