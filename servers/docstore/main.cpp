// kferrox-docstore: the reference document store, a SOAP 1.1 service over HTTP.

#include "docstore/MTOMOperations.h"
#include "servers/common/HttpServing.h"
#include "servers/common/RequestLog.h"
#include "servers/docstore/DocStoreService.h"
#include "servers/docstore/ServerOptions.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <iostream>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

void Send(httplib::Response &response, DocStoreReply reply)
{
    response.status = reply.Answer.Status;
    auto body = std::make_shared<SoapByteSource>(std::move(reply.Answer.Body));
    auto keepAlive = reply.KeepAlive;
    const size_t size = size_t(body->Size());
    response.set_content_provider(size, reply.Answer.ContentType.toStdString(),
                                  [body, keepAlive](size_t, size_t length, httplib::DataSink &sink) {
                                      char buffer[64 * 1024];
                                      const qint64 count =
                                          body->Read(buffer, qMin<qint64>(sizeof buffer, qint64(length)));
                                      return count > 0 && sink.write(buffer, size_t(count));
                                  });
}

QString Peer(const httplib::Request &request)
{
    return QString::fromStdString(request.remote_addr);
}

} // namespace

int main(int argc, char **argv)
{
    servers::BlockStopSignals(); // before any thread starts
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QString message;
    bool help = false;
    const std::optional<ServerOptions> options = ParseServerOptions(arguments, message, help);
    if (!options) {
        std::fputs(message.toLocal8Bit().constData(), help ? stdout : stderr);
        if (!help)
            std::fputs((u"\n"_s + ServerUsage()).toLocal8Bit().constData(), stderr);
        return help ? 0 : 2;
    }

    std::unique_ptr<FileStore> store;
    try {
        store = std::make_unique<FileStore>(options->DataDir);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "kferrox-docstore: %s\n", error.what());
        return 1;
    }
    RegisterMTOMService();
    const SoapServiceDescription description = MTOMServiceDescription();
    DocStoreService service(*store, options->MaxSize, options->Multipart);
    const std::string path = MTOMServicePath.toString().toStdString();

    std::signal(SIGPIPE, SIG_IGN);

    const servers::RequestLog log(u"kferrox-docstore"_s);
    httplib::Server server;
    servers::UseServerSocketDefaults(server);
    // Base64 text is 4/3 of the file; beyond twice the limit a request is cut off unread.
    server.set_payload_max_length(size_t(qMax<qint64>(options->MaxSize * 2, options->MaxSize + (64 << 20))));

    server.Post(path, [&](const httplib::Request &request, httplib::Response &response,
                          const httplib::ContentReader &reader) {
        QElapsedTimer timer;
        timer.start();
        const std::unique_ptr<RequestReceiver> receiver = service.NewReceiver();
        DocStoreReply reply;
        try {
            bool readFailed = false;
            QString readError;
            reader([&](const char *data, size_t length) {
                if (readFailed)
                    return true; // drain the rest, the answer is decided
                try {
                    receiver->AddData(data, length);
                } catch (const Exception &error) {
                    readFailed = true;
                    readError = error.Message();
                } catch (const std::exception &error) {
                    readFailed = true;
                    readError = QString::fromUtf8(error.what());
                }
                return true;
            });
            reply = readFailed
                        ? service.Fault(u"Client"_s, readError)
                        : service.Handle(QByteArray::fromStdString(request.get_header_value("SOAPAction")),
                                         *receiver);
        } catch (const std::exception &error) {
            reply = service.Fault(u"Server"_s, QString::fromUtf8(error.what()));
        }
        log.Info(
            u"%1 POST %2 %3 (%4 bytes recibidos, %5 ms)"_s.arg(Peer(request), reply.Operation, reply.Summary)
                .arg(receiver->BytesReceived())
                .arg(timer.elapsed()));
        Send(response, std::move(reply));
    });

    server.Get(path, [&](const httplib::Request &request, httplib::Response &response) {
        if (request.has_param("singleWsdl") || request.has_param("wsdl")) {
            const std::string host = request.has_header("Host") ? request.get_header_value("Host")
                                                                : options->Listen.toStdString() + ':' +
                                                                      std::to_string(options->Port);
            const QString address = QString::fromStdString("http://" + host + path);
            const QByteArray wsdl = WriteWsdl(description, address);
            response.set_content(wsdl.constData(), size_t(wsdl.size()), "text/xml; charset=utf-8");
            log.Info(u"%1 GET descripción del servicio"_s.arg(Peer(request)));
            return;
        }
        const std::string text =
            "SMTOMServiceManager: servicio SOAP 1.1 de documentos. Su descripción (WSDL) está en " + path +
            "?singleWsdl\n";
        response.set_content(text, "text/plain; charset=utf-8");
    });

    servers::ListenOptions listen;
    listen.host = options->Listen;
    listen.port = quint16(options->Port);
    return servers::ServeUntilStopped(
        server, listen, log,
        u"%1 (data in %2, at most %3 bytes a file%4)"_s
            .arg(QString::fromStdString(path), options->DataDir)
            .arg(options->MaxSize)
            .arg(options->Multipart ? u", answers as multipart/related"_s : QString()));
}
