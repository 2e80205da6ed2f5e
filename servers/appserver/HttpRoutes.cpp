#include "servers/appserver/HttpRoutes.h"

#include "servers/common/HttpServing.h"
#include "servers/common/RequestLog.h"

#include <httplib.h>

#include <cstdint>
#include <limits>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

void Answer(const WireHandler &handler, const servers::RequestLog &log, const httplib::Request &request,
            httplib::Response &response, const QByteArray &body, qint64 start)
{
    const QString path = QString::fromStdString(request.path);
    WireResponse answer;
    try {
        const WirePeer peer{QString::fromStdString(request.remote_addr), request.remote_port};
        answer = handler(path, body, peer);
    } catch (...) {
        // The handlers answer their own failures; this keeps the server serving regardless.
        answer.status = 500;
        answer.outcome = u"internal"_s;
        answer.body = ErrorBody(answer.outcome, u"Error inesperado en el servidor de aplicaciones."_s);
    }
    response.status = answer.status;
    response.set_content(answer.body.constData(), size_t(answer.body.size()),
                         "application/json; charset=utf-8");
    log.Request(u"POST"_s, path, answer.subject, answer.status, answer.outcome,
                servers::MillisecondsSince(start));
}

} // namespace

void InstallWireRoutes(httplib::Server &server, WireHandler handler, const servers::RequestLog &log)
{
    // A body is read once, into one buffer of its declared size: no string that grows by
    // doubling, and no second copy, so a request costs its body plus what it parses to.
    const httplib::Server::HandlerWithContentReader withBody = [handler,
                                                                &log](const httplib::Request &request,
                                                                      httplib::Response &response,
                                                                      const httplib::ContentReader &reader) {
        const qint64 start = servers::NowNanoseconds();
        QByteArray body;
        const quint64 declared = request.get_header_value<uint64_t>("Content-Length");
        if (declared > 0 && declared <= quint64(std::numeric_limits<qsizetype>::max()))
            body.reserve(qsizetype(declared));
        const bool complete = reader([&body](const char *data, size_t length) {
            body.append(data, qsizetype(length));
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
        Answer(handler, log, request, response, body, start);
    };
    const httplib::Server::Handler withoutBody = [handler, &log](const httplib::Request &request,
                                                                 httplib::Response &response) {
        Answer(handler, log, request, response, QByteArray(), servers::NowNanoseconds());
    };
    server.Post(R"(/.*)", withBody);
    server.Post(R"(/.*)", withoutBody);
}

} // namespace kferrox::appserver
