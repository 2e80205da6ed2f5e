#include "servers/docstore/objectstore/PgPool.h"

#include "servers/docstore/objectstore/PgIndex.h"

#include <libpq-fe.h>

#include <cstring>

namespace kferrox::objectstore {

PgResult::PgResult(pg_result *result) : FResult(result) {}

PgResult::~PgResult()
{
    PQclear(FResult);
}

PgResult::PgResult(PgResult &&other) noexcept : FResult(other.FResult)
{
    other.FResult = nullptr;
}

bool PgResult::Ok() const
{
    const ExecStatusType status = FResult ? PQresultStatus(FResult) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

int PgResult::Rows() const
{
    return PQntuples(FResult);
}

qint64 PgResult::Changed() const
{
    return QByteArray(PQcmdTuples(FResult)).toLongLong();
}

QString PgResult::Text(int row, int column) const
{
    return QString::fromUtf8(PQgetvalue(FResult, row, column));
}

qint64 PgResult::Int(int row, int column) const
{
    return QByteArray(PQgetvalue(FResult, row, column)).toLongLong();
}

namespace {

std::string Words(pg_conn *conn)
{
    return QByteArray(PQerrorMessage(conn)).simplified().toStdString(); // one line for the log
}

// A statement that may commit by itself: anything outside a transaction but a read, and COMMIT.
bool MayCommit(pg_conn *conn, const char *sql)
{
    if (std::strncmp(sql, "COMMIT", 6) == 0)
        return true;
    return PQtransactionStatus(conn) == PQTRANS_IDLE && std::strncmp(sql, "BEGIN", 5) != 0 &&
           std::strncmp(sql, "SELECT", 6) != 0;
}

} // namespace

PgConnection::PgConnection(const PgSettings &settings)
{
    const QByteArray host = settings.Host.toUtf8(), port = QByteArray::number(settings.Port),
                     user = settings.User.toUtf8(), name = settings.Database.toUtf8(),
                     password = settings.Password.toUtf8(),
                     timeout = QByteArray::number(settings.ConnectTimeoutS);
    std::vector<const char *> keys{"host", "port", "user", "dbname", "connect_timeout", "application_name"};
    std::vector<const char *> values{host.constData(), port.constData(),    user.constData(),
                                     name.constData(), timeout.constData(), "kferrox-docstore"};
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    FConn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (PQstatus(FConn) != CONNECTION_OK) {
        const std::string words = Words(FConn);
        PQfinish(FConn);
        throw EStoreError("no se pudo conectar con " + settings.Describe().toStdString() + ": " + words);
    }
    PQsetNoticeProcessor(
        FConn, [](void *, const char *) {}, nullptr); // "already exists, skipping"
}

PgConnection::~PgConnection()
{
    PQfinish(FConn);
}

PgResult PgConnection::Exec(const char *sql, const QByteArrayList &params)
{
    std::vector<const char *> values;
    values.reserve(size_t(params.size()));
    for (const QByteArray &param : params)
        values.push_back(param.constData());
    if (MayCommit(FConn, sql))
        FMaybeApplied = true;
    PgResult result(
        PQexecParams(FConn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    if (!result.Ok())
        throw EStoreError("PostgreSQL: " + Words(FConn));
    return result;
}

void PgConnection::RollBackQuietly()
{
    if (PQstatus(FConn) == CONNECTION_OK && PQtransactionStatus(FConn) != PQTRANS_IDLE)
        PQclear(PQexec(FConn, "ROLLBACK"));
}

bool PgConnection::Lost()
{
    if (PQstatus(FConn) == CONNECTION_OK)
        PQconsumeInput(FConn); // reads the end a restart left on the socket
    return PQstatus(FConn) != CONNECTION_OK;
}

PgPool::PgPool(const PgSettings &settings) : FSettings(settings)
{
    Give(std::make_unique<PgConnection>(FSettings)); // a database that cannot be reached stops the start
}

PgPool::~PgPool() = default;

std::unique_ptr<PgConnection> PgPool::Take()
{
    std::unique_lock locker(FLock);
    FFree.wait(locker, [&] { return !FIdle.empty() || FOut < FSettings.Connections; });
    ++FOut;
    if (!FIdle.empty()) {
        std::unique_ptr<PgConnection> connection = std::move(FIdle.back());
        FIdle.pop_back();
        locker.unlock();
        if (!connection->Lost())
            return connection;
        connection.reset();
    } else {
        locker.unlock();
    }
    try {
        return std::make_unique<PgConnection>(FSettings);
    } catch (...) {
        Give(nullptr);
        throw;
    }
}

void PgPool::Give(std::unique_ptr<PgConnection> connection)
{
    {
        std::lock_guard locker(FLock);
        if (connection && !connection->Lost())
            FIdle.push_back(std::move(connection));
        if (FOut > 0)
            --FOut;
    }
    FFree.notify_one();
}

void PgPool::Run(const std::function<void(PgConnection &)> &work)
{
    for (int attempt = 0;; ++attempt) {
        std::unique_ptr<PgConnection> connection = Take();
        connection->Fresh();
        try {
            work(*connection);
            Give(std::move(connection));
            return;
        } catch (const EStoreError &error) {
            const bool lost = connection->Lost();
            const bool applied = connection->MaybeApplied();
            if (!lost)
                connection->RollBackQuietly();
            Give(std::move(connection));
            if (!lost || dynamic_cast<const ECommitUnknown *>(&error) ||
                dynamic_cast<const EIntentGone *>(&error))
                throw;
            if (applied)
                throw ECommitUnknown(std::string(error.what()) +
                                     " (la conexión se cortó: no se sabe si el cambio se guardó)");
            if (attempt > 0)
                throw;
        } catch (...) {
            if (!connection->Lost())
                connection->RollBackQuietly();
            Give(std::move(connection));
            throw;
        }
    }
}

} // namespace kferrox::objectstore
