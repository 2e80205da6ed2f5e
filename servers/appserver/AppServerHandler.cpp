#include "servers/appserver/AppServerHandler.h"

#include "core/Errors.h"
#include "servers/appserver/WireError.h"
#include "servers/appserver/WireJson.h"

#include <QJsonDocument>

#include <optional>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// The fields the endpoints read; the reader passes over any other without keeping it.
const QStringList kRequestFields = {
    u"session"_s, u"server"_s,    u"method"_s,        u"args"_s,      u"provider"_s, u"commandText"_s,
    u"params"_s,  u"rowFormat"_s, u"packetRecords"_s, u"maxErrors"_s, u"delta"_s,
};

} // namespace

QByteArray ErrorBody(const QString &kind, const QString &message)
{
    const QJsonObject error{{u"kind"_s, kind}, {u"message"_s, message}};
    return QJsonDocument(QJsonObject{{u"ok"_s, false}, {u"error"_s, error}}).toJson(QJsonDocument::Compact);
}

AppServerHandler::AppServerHandler(Database &database, SchemaCatalog catalog, ServerSettings settings)
    : FDatabase(database), FCatalog(std::move(catalog)), FSettings(std::move(settings)),
      FDialect(database.Engine(), {kCredentialsTable, kLoginFailuresTable, kSessionsTable},
               database.Engine() == SqlEngine::SQLite ? CompanyTables(FCatalog) : QSet<QString>()),
      FRunner(database, FCatalog),
      FSessions(MakeSessionStore(database, FSettings.sessionIdleLimit, FSettings.maxSessions)),
      FProviders(FRunner, FDialect), FMethods(FRunner, FDialect, *FSessions, FSettings)
{
    // A quarter of the workers (at least one) stays for logins and session checks.
    FTurns.SetRequestCap(qMax(1, FSettings.serverThreads - qMax(1, FSettings.serverThreads / 4)));
}

WireResponse AppServerHandler::Handle(const QString &path, RequestBody &body, const WirePeer &peer)
{
    WireResponse response;
    auto fail = [&](int status, const QString &kind, const QString &message) {
        response.status = status;
        response.outcome = kind;
        response.body = ErrorBody(kind, message);
    };
    try {
        const WireRequest request = TakeWireRequest(body, kRequestFields);
        // A session's requests take their turns; those without a session (a login) never wait.
        const QString token = OptionalName(request.fields, u"session"_s);
        std::shared_ptr<void> turn;
        if (!token.isEmpty() && FSessions->Find(token))
            turn = FTurns.TakeTurn(token);
        // A connection the database closed under the call (a restart of PostgreSQL) is replaced and
        // the call made once more when nothing of it can have been applied: it sent no COMMIT.
        for (int attempt = 1;; ++attempt) {
            const quint64 commits = Database::CommitsSent();
            try {
                response = WireResponse();
                response.turn = turn;
                if (path == u"/v1/open"_s) {
                    OpenProvider(request, response);
                } else {
                    const QJsonObject answer = Route(path, request, peer, response);
                    response.body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
                }
                break;
            } catch (const EDatabaseError &e) {
                if (!FDatabase.DropBrokenConnections())
                    throw;
                const bool applied = Database::CommitsSent() != commits;
                if (!applied && attempt == 1)
                    continue;
                response.rows.reset();
                fail(503, u"transport"_s,
                     applied
                         ? u"Se perdió la conexión con la base de datos mientras se confirmaba la escritura "
                           u"(%1): no "
                           u"se sabe si se aplicó; compruébelo antes de repetirla."_s.arg(e.Message())
                         : u"Se perdió la conexión con la base de datos (%1) y no se aplicó nada; vuelva a "
                           u"intentarlo en unos segundos."_s.arg(e.Message()));
                break;
            }
        }
    } catch (const WireError &e) {
        fail(e.Status(), e.Kind(), e.Message());
    } catch (const EDatabaseError &e) {
        fail(422, u"database"_s, e.Message());
    } catch (const Exception &e) {
        fail(500, u"internal"_s, e.Message());
    } catch (const std::bad_alloc &) {
        fail(500, u"internal"_s, u"Memoria insuficiente en el servidor de aplicaciones."_s);
    } catch (const std::exception &e) {
        fail(500, u"internal"_s, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        fail(500, u"internal"_s, u"Error desconocido en el servidor de aplicaciones."_s);
    }
    if (response.status != 200) {
        response.rows.reset();
        response.contentType = kJsonContentType;
    }
    return response;
}

const Session &AppServerHandler::RequireSession(const QString &token, std::optional<Session> &session)
{
    session = token.isEmpty() ? std::nullopt : FSessions->Find(token);
    if (!session)
        throw WireError::Session(u"La sesión no existe o venció; vuelva a iniciar el programa."_s);
    return *session;
}

void AppServerHandler::OpenProvider(const WireRequest &request, WireResponse &response)
{
    response.subject = OptionalName(request.fields, u"provider"_s);
    std::optional<Session> session;
    std::shared_ptr<RowStream> rows =
        FProviders.Open(RequireSession(OptionalName(request.fields, u"session"_s), session), request);
    // A failure before the first part is whole is still answered with its error status; a
    // small answer goes whole, with its length.
    response.body = rows->NextBlock();
    response.contentType = rows->ContentType();
    if (!rows->Finished())
        response.rows = std::move(rows);
    response.outcome = u"ok"_s;
}

QJsonObject AppServerHandler::Route(const QString &path, const WireRequest &request, const WirePeer &peer,
                                    WireResponse &response)
{
    const QString token = OptionalName(request.fields, u"session"_s);
    if (path == u"/v1/call"_s) {
        response.subject = RequiredName(request.fields, u"method"_s);
        QJsonObject answer =
            FMethods.Call(response.subject, RequestArgs(request), token, peer.address, peer.serverAddress);
        const QJsonValue result = answer.value(u"result"_s).toObject().value(u"v"_s);
        response.outcome = result.isDouble() ? u"result=%1"_s.arg(result.toInt()) : u"ok"_s;
        return answer;
    }
    if (path != u"/v1/apply"_s)
        throw WireError::Unknown(u"La ruta %1 no existe en el servidor de aplicaciones."_s.arg(path));

    response.subject = OptionalName(request.fields, u"provider"_s);
    std::optional<Session> session;
    QJsonObject answer = FProviders.Apply(RequireSession(token, session), request.fields);
    response.outcome = u"ok"_s;
    return answer;
}

} // namespace kferrox::appserver
