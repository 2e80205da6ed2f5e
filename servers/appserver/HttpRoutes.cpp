#include "servers/appserver/HttpRoutes.h"

#include "servers/common/HttpServing.h"
#include "servers/common/RequestLog.h"

#include <httplib.h>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

void InstallWireRoutes(httplib::Server &server, WireHandler handler, const servers::RequestLog &log)
{
    server.Post(R"(/.*)", [handler = std::move(handler), &log](const httplib::Request &request,
                                                               httplib::Response &response) {
        const qint64 start = servers::NowNanoseconds();
        const QString path = QString::fromStdString(request.path);
        WireResponse answer;
        try {
            answer = handler(path, QByteArray::fromStdString(request.body));
        } catch (...) {
            // The handlers answer their own failures; this keeps the server serving regardless.
            answer.status = 500;
            answer.outcome = u"internal"_s;
            answer.body = ErrorBody(answer.outcome, u"Error inesperado en el servidor de aplicaciones."_s);
        }
        response.status = answer.status;
        response.set_content(answer.body.toStdString(), "application/json; charset=utf-8");
        log.Request(u"POST"_s, path, answer.subject, answer.status, answer.outcome,
                    servers::MillisecondsSince(start));
    });
}

} // namespace kferrox::appserver
