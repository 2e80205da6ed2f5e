#include "servers/appserver/ServerStatus.h"

#include "core/Errors.h"
#include "servers/appserver/AppServerHandler.h"
#include "servers/common/RequestLog.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

ServerStatus::ServerStatus(Database &database, const servers::RequestLog &log)
    : FDatabase(database), FLog(log)
{
}

ServerStatus::Answer ServerStatus::Check()
{
    bool reachable = false;
    {
        const std::lock_guard lock(FMutex);
        const auto now = std::chrono::steady_clock::now();
        if (!FChecked || now - FCheckedAt >= kRecheck) {
            const bool was = FReachable;
            FReachable = Probe();
            // The probe may have waited for a connection: the next one is a full period later.
            FCheckedAt = std::chrono::steady_clock::now();
            if (FChecked && was != FReachable && FReachable)
                FLog.Info(u"la base de datos responde de nuevo"_s);
            FChecked = true;
        }
        reachable = FReachable;
    }
    if (!reachable)
        return {503,
                ErrorBody(u"transport"_s, u"El servidor de aplicaciones no alcanza su base de datos."_s)};
    const QJsonObject body{
        {u"ok"_s, true},
        {u"engine"_s, FDatabase.Engine() == SqlEngine::PostgreSQL ? u"PostgreSQL"_s : u"SQLite"_s},
        {u"database"_s, u"reachable"_s},
    };
    return {200, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

bool ServerStatus::Probe()
{
    try {
        QSqlDatabase db = FDatabase.Connection();
        Database::Exec(db, u"SELECT 1"_s);
        return true;
    } catch (const EDatabaseError &e) {
        // A connection cut under it is dropped, so the next probe opens a fresh one.
        FDatabase.DropBrokenConnections();
        if (!FChecked || FReachable)
            FLog.Warning(u"la base de datos no responde: "_s + e.Message());
        return false;
    }
}

} // namespace kferrox::appserver
