#pragma once
// GET /status, for a load balancer's health checks: whether this server reaches its database.
// The database is asked at most once per kRecheck, however often the route is called; the checks
// in between get the last verdict. The answer holds nothing secret: the database's own error
// goes to the server's log, once, when the verdict changes.

#include "servers/appserver/Database.h"

#include <QByteArray>

#include <chrono>
#include <mutex>

namespace kferrox::servers {
class RequestLog;
}

namespace kferrox::appserver {

class ServerStatus {
public:
    static constexpr std::chrono::milliseconds kRecheck{1000};

    ServerStatus(Database &database, const servers::RequestLog &log);

    struct Answer {
        int status = 200;
        QByteArray body;
    };
    Answer Check();

private:
    bool Probe();

    Database &FDatabase;
    const servers::RequestLog &FLog;
    std::mutex FMutex; // one probe at a time; the others wait for its verdict
    std::chrono::steady_clock::time_point FCheckedAt;
    bool FChecked = false;
    bool FReachable = false;
};

} // namespace kferrox::appserver
