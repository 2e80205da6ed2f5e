#pragma once
// A small pool of libpq connections to one database: a caller takes one for its unit of work
// and gives it back. Statements go by the extended protocol (PQexecParams), every value as a
// parameter. A connection that PostgreSQL dropped (a restart) is opened again; work that failed
// because of it before anything could have been committed runs once more on a new connection.

#include "servers/docstore/StoreErrors.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct pg_conn;
struct pg_result;

namespace kferrox::objectstore {

struct PgSettings;

// A statement's rows, read whole.
class PgResult {
public:
    explicit PgResult(pg_result *result);
    ~PgResult();
    PgResult(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    bool Ok() const;
    int Rows() const;
    // Rows changed by an INSERT, UPDATE or DELETE.
    qint64 Changed() const;
    QString Text(int row, int column) const;
    qint64 Int(int row, int column) const;

private:
    pg_result *FResult;
};

class PgConnection {
public:
    explicit PgConnection(const PgSettings &settings);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Runs one statement with `params` as $1, $2, ... (text). Raises EStoreError with
    // PostgreSQL's words (never the values).
    PgResult Exec(const char *sql, const QByteArrayList &params = {});
    // Rolls back the open transaction, if any; its own failure is ignored (the caller reports
    // the error that made it roll back).
    void RollBackQuietly();

    // Whether the connection is gone, after a failure or a check of the socket.
    bool Lost();
    // Whether a statement sent since the last Fresh() could have committed something.
    bool MaybeApplied() const { return FMaybeApplied; }
    void Fresh() { FMaybeApplied = false; }

private:
    pg_conn *FConn = nullptr;
    bool FMaybeApplied = false;
};

class PgPool {
public:
    explicit PgPool(const PgSettings &settings);
    ~PgPool();
    PgPool(const PgPool &) = delete;
    PgPool &operator=(const PgPool &) = delete;

    // Runs `work` on a connection of its own, waiting for one when all are taken. When the
    // connection turns out lost and nothing could have been committed, `work` runs once more on
    // a new one; when a commit was on its way, raises ECommitUnknown. An open transaction is
    // rolled back when `work` raises.
    void Run(const std::function<void(PgConnection &)> &work);

private:
    std::unique_ptr<PgConnection> Take();
    void Give(std::unique_ptr<PgConnection> connection);

    const PgSettings &FSettings;
    std::mutex FLock;
    std::condition_variable FFree;
    std::vector<std::unique_ptr<PgConnection>> FIdle;
    int FOut = 0; // connections taken
};

} // namespace kferrox::objectstore
