#pragma once
// The application server's three endpoints, independent of the HTTP library: a request body
// in, a status and an answer body out. Every failure becomes the error answer of the wire
// protocol; nothing escapes, so the server keeps serving.

#include "servers/appserver/Database.h"
#include "servers/appserver/ProviderService.h"
#include "servers/appserver/RemoteMethods.h"
#include "servers/appserver/SchemaCatalog.h"
#include "servers/appserver/ServerSettings.h"
#include "servers/appserver/SessionStore.h"
#include "servers/appserver/SessionTurns.h"
#include "servers/appserver/SqlDialect.h"
#include "servers/appserver/StatementRunner.h"
#include "servers/appserver/WireRequest.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

namespace kferrox::appserver {

struct WireResponse {
    int status = 200;
    QByteArray body; // the whole answer; with `rows`, its first part
    std::string contentType = kJsonContentType;
    // An answer longer than its first part: the rest is read from here as it is sent.
    std::shared_ptr<AnswerStream> rows;
    // The session's turn (SessionTurns::TakeTurn), held until the whole answer has gone.
    std::shared_ptr<void> turn;
    QString subject; // the method or provider, for the request log
    QString outcome; // "ok", "result=1", or the error kind
};

// Who sent the request, and on which connection.
struct WirePeer {
    QString address; // the client's: the socket's, or behind a trusted proxy the one it names
    int port = 0;
    quint64 connection = 0; // the serving layer's number of the connection (never reused)
    QString serverAddress;  // where the connection reached this server, "host:port"
};

// {"ok": false, "error": {"kind": kind, "message": message}}
QByteArray ErrorBody(const QString &kind, const QString &message);

class AppServerHandler {
public:
    AppServerHandler(Database &database, SchemaCatalog catalog, ServerSettings settings);

    // `path` is "/v1/call", "/v1/open" or "/v1/apply". `body` is emptied as it is parsed.
    WireResponse Handle(const QString &path, RequestBody &body, const WirePeer &peer);

private:
    QJsonObject Route(const QString &path, const WireRequest &request, const WirePeer &peer,
                      WireResponse &response);
    void OpenProvider(const WireRequest &request, WireResponse &response);
    // The session `token` names; raises the session error when there is none.
    const Session &RequireSession(const QString &token, std::optional<Session> &session);

    Database &FDatabase;
    SchemaCatalog FCatalog;
    ServerSettings FSettings;
    SqlDialect FDialect;
    StatementRunner FRunner;
    std::unique_ptr<SessionStore> FSessions;
    SessionTurns FTurns;
    ProviderService FProviders;
    RemoteMethods FMethods;
};

} // namespace kferrox::appserver
