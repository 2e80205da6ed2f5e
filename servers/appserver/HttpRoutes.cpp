#include "servers/appserver/HttpRoutes.h"

#include "core/CommandLine.h"
#include "core/Errors.h"
#include "servers/appserver/RowStream.h"
#include "servers/appserver/ServerStatus.h"
#include "servers/common/HttpServer.h"
#include "servers/common/HttpServing.h"
#include "servers/common/RequestLog.h"
#include "servers/common/TrustedProxies.h"

#include <httplib.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// The rest of a provider's answer, read from its query as the client takes it. A failure
// mid-answer reaches the client as the format's error (binary), or as an answer cut before its
// end (JSON), never as a shorter result.
void StreamRows(const servers::RequestLog &log, const QString &path, const WireResponse &answer,
                httplib::Response &response, qint64 start)
{
    struct Progress {
        QByteArray first;
        QString outcome = QStringLiteral("ok");
    };
    auto progress = std::make_shared<Progress>();
    progress->first = answer.body;
    std::shared_ptr<AnswerStream> rows = answer.rows;
    response.set_chunked_content_provider(
        answer.contentType,
        [rows, progress](size_t, httplib::DataSink &sink) {
            QByteArray block;
            bool failed = false;
            if (!progress->first.isEmpty()) {
                block = std::move(progress->first);
                progress->first = QByteArray();
            } else {
                try {
                    block = rows->NextBlock();
                } catch (const EDatabaseError &e) {
                    progress->outcome = u"database"_s;
                    block = rows->FailureTail(u"database"_s, e.Message());
                    failed = true;
                } catch (...) {
                    progress->outcome = u"internal"_s;
                    block = rows->FailureTail(
                        u"internal"_s, u"Error inesperado del servidor de aplicaciones al leer las filas."_s);
                    failed = true;
                }
                if (failed && block.isEmpty())
                    return false; // JSON: cut the connection
            }
            if (!block.isEmpty() && !sink.write(block.constData(), size_t(block.size()))) {
                progress->outcome = u"cut"_s;
                return false;
            }
            if (rows->Finished())
                sink.done();
            return true;
        },
        [rows, progress, &log, path, subject = answer.subject, status = answer.status, start,
         turn = answer.turn](bool success) mutable {
            rows->Close();
            turn.reset();
            const QString outcome = success || progress->outcome != u"ok"_s ? progress->outcome : u"cut"_s;
            const QString detail =
                rows->Rows() < 0 ? outcome : u"%1 rows=%2"_s.arg(outcome).arg(rows->Rows());
            log.Request(u"POST"_s, path, subject, status, detail, servers::MillisecondsSince(start));
        });
}

void Answer(const WireHandler &handler, const servers::RequestLog &log,
            const servers::TrustedProxies &proxies, const httplib::Request &request,
            httplib::Response &response, RequestBody &body, qint64 start)
{
    const QString path = QString::fromStdString(request.path);
    WireResponse answer;
    try {
        const QString local = QString::fromStdString(request.local_addr);
        const QString host = local.contains(u':') ? u'[' + local + u']' : local;
        const WirePeer peer{proxies.ClientOf(request), request.remote_port,
                            servers::HttpServer::CurrentConnectionId(),
                            local.isEmpty() ? QString() : host + u':' + QString::number(request.local_port)};
        answer = handler(path, body, peer);
    } catch (...) {
        // The handlers answer their own failures; this keeps the server serving regardless.
        answer = WireResponse();
        answer.status = 500;
        answer.outcome = u"internal"_s;
        answer.body = ErrorBody(answer.outcome, u"Error inesperado en el servidor de aplicaciones."_s);
    }
    response.status = answer.status;
    if (answer.rows) {
        StreamRows(log, path, answer, response, start);
        return;
    }
    response.set_content(answer.body.constData(), size_t(answer.body.size()), answer.contentType);
    log.Request(u"POST"_s, path, answer.subject, answer.status, answer.outcome,
                servers::MillisecondsSince(start));
}

} // namespace

void InstallWireRoutes(httplib::Server &server, WireHandler handler, const servers::RequestLog &log,
                       const servers::TrustedProxies &proxies)
{
    // A body is read once, into one buffer of its declared size: no string that grows by
    // doubling, and no second copy; the handler gives it back as it parses it.
    const httplib::Server::HandlerWithContentReader withBody = [handler, &log, proxies](
                                                                   const httplib::Request &request,
                                                                   httplib::Response &response,
                                                                   const httplib::ContentReader &reader) {
        const qint64 start = servers::NowNanoseconds();
        RequestBody body;
        const quint64 declared = request.get_header_value<uint64_t>("Content-Length");
        if (declared > 0 && declared <= quint64(std::numeric_limits<qsizetype>::max()))
            body.Reserve(qsizetype(declared));
        const bool complete = reader([&body](const char *data, size_t length) {
            body.Append(data, qsizetype(length));
            return true;
        });
        if (!complete) {
            // Cut off or stalled: nothing of it is run.
            response.status = 400;
            const QByteArray error = ErrorBody(
                u"malformed"_s, u"La solicitud llegó incompleta: el cuerpo terminó antes de su longitud."_s);
            response.set_content(error.constData(), size_t(error.size()), "application/json; charset=utf-8");
            log.Request(u"POST"_s, QString::fromStdString(request.path), QString(), 400, u"malformed"_s,
                        servers::MillisecondsSince(start));
            return;
        }
        Answer(handler, log, proxies, request, response, body, start);
    };
    const httplib::Server::Handler withoutBody = [handler, &log, proxies](const httplib::Request &request,
                                                                          httplib::Response &response) {
        RequestBody none;
        Answer(handler, log, proxies, request, response, none, servers::NowNanoseconds());
    };
    server.Post(R"(/.*)", withBody);
    server.Post(R"(/.*)", withoutBody);
}

void InstallStatusRoute(httplib::Server &server, ServerStatus &status)
{
    server.Get("/status", [&status](const httplib::Request &, httplib::Response &response) {
        const ServerStatus::Answer answer = status.Check();
        response.status = answer.status;
        response.set_header("Cache-Control", "no-store");
        response.set_content(answer.body.constData(), size_t(answer.body.size()), kJsonContentType);
    });
}

// The defaults quoted in these help texts are repeated as numbers in ApplyBodyBudgetOptions;
// change both together.
void AddBodyBudgetOptions(cli::CommandLine &commandLine)
{
    commandLine.AddOptions({
        {u"body-budget-mib"_s,
         u"MiB de cuerpos de petición grandes (más de 8 MiB) que se atienden a la vez (por omisión 256); "
         u"una petición que no cabe espera su turno."_s,
         u"mib"_s},
        {u"body-wait-seconds"_s,
         u"Segundos que una petición grande espera su turno antes de responderse 503 (por omisión 30)."_s,
         u"segundos"_s},
    });
}

void ApplyBodyBudgetOptions(const cli::CommandLine &commandLine, servers::HttpServer &server)
{
    // Shifting by 20 turns MiB into bytes: 256 becomes 268435456.
    server.Limits().BodyBudget = commandLine.Integer(u"body-budget-mib"_s, 16, 1 << 20, 256) << 20;
    // Seconds become milliseconds: 30 gives 30000, and 3600 gives 3600000, which still fits an
    // int.
    server.Limits().BodyWaitMs = int(commandLine.Integer(u"body-wait-seconds"_s, 1, 3600, 30) * 1000);
}

} // namespace kferrox::appserver
