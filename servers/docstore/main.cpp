// kferrox-docstore: the reference document store, a SOAP 1.1 service over HTTP.

#include "core/CommandLine.h"
#include "core/Console.h"
#include "docstore/MTOMOperations.h"
#include "servers/common/HttpServer.h"
#include "servers/common/HttpServing.h"
#include "servers/common/RequestLog.h"
#include "servers/docstore/DocStoreService.h"
#include "servers/docstore/FileStore.h"
#include "servers/docstore/ServerOptions.h"
#include "servers/docstore/StoreBackup.h"
#include "servers/docstore/StoreRecovery.h"
#include "servers/docstore/objectstore/ServedObjectStore.h"
#include "servers/docstore/objectstore/StoreMigration.h"

#include <QDateTime>
#include <QStringList>

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <iostream>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

// The body is streamed rather than loaded whole. The provider runs after this function has
// returned, so it shares ownership of the body and of whatever KeepAlive holds until the response
// is done with. A shared pointer is needed because the provider is stored in a copyable
// std::function.
void Send(httplib::Response &response, DocStoreReply reply)
{
    response.status = reply.Answer.Status;
    auto body = std::make_shared<SoapByteSource>(std::move(reply.Answer.Body));
    auto keepAlive = reply.KeepAlive;
    // The total is passed on as the content length, so the body has to deliver exactly this many
    // bytes.
    const size_t size = size_t(body->Size());
    response.set_content_provider(size, reply.Answer.ContentType.toStdString(),
                                  [body, keepAlive](size_t, size_t length, httplib::DataSink &sink) {
                                      // A call sends at most 64 KiB and httplib calls again until
                                      // the length is reached. The offset is ignored because the
                                      // source is read in order. Returning false, when nothing was
                                      // read or the client is gone, ends the transfer.
                                      char buffer[64 * 1024];
                                      const qint64 count =
                                          body->Read(buffer, qMin<qint64>(sizeof buffer, qint64(length)));
                                      return count > 0 && sink.write(buffer, size_t(count));
                                  });
}

// Reached only when at least one of the two folders is set. The backup folder is looked at first,
// so it wins if both are given. Errors are left to the caller as exceptions.
int Backup(const ServerOptions &options)
{
    if (!options.BackupDir.isEmpty()) {
        const BackupSummary summary = BackupStore(options.DataDir, options.BackupDir);
        PrintLine(stderr,
                  u"kferrox-docstore: copia en %1: %2 archivos, %3 bytes%4"_s.arg(options.BackupDir)
                      .arg(summary.Files)
                      .arg(summary.Bytes)
                      .arg(summary.Vanished ? u" (%1 borrados mientras se copiaba)"_s.arg(summary.Vanished)
                                            : QString()));
    } else {
        const BackupSummary summary = RestoreStore(options.RestoreDir, options.DataDir);
        PrintLine(stderr, u"kferrox-docstore: restaurados en %1: %2 archivos, %3 bytes"_s.arg(options.DataDir)
                              .arg(summary.Files)
                              .arg(summary.Bytes));
    }
    return cli::ExitOk;
}

// What a crash left behind goes before the first request is served.
void Recover(FileStore &store, const servers::RequestLog &log)
{
    if (!store.SpaceReserved())
        log.Warning(u"no hay espacio en disco para reservar %1 bytes en la carpeta de datos: si el disco se "
                    u"llena, puede que no se puedan eliminar archivos; libere espacio"_s.arg(
                        FileStore::kReservedBytes));
    const RecoverySummary summary = RecoverStore(store);
    if (summary.TempFiles + summary.Orphans + summary.EmptyFolders > 0)
        log.Info(summary.Text());
    if (!summary.Unsynced.isEmpty())
        log.Warning(
            u"%1 archivos que una caída dejó sin llegar enteros al disco se eliminaron con su registro "
            u"(nunca se respondieron como guardados): %2"_s.arg(summary.Unsynced.size())
                .arg(summary.Unsynced.mid(0, 20).join(u", "_s)));
    if (!summary.MissingFiles.isEmpty())
        log.Warning(u"%1 archivos registrados no están en disco (se conservan sus filas): %2"_s
                        .arg(summary.MissingFiles.size())
                        .arg(summary.MissingFiles.mid(0, 20).join(u", "_s)));
    if (!summary.Unknown.isEmpty())
        log.Warning(
            u"%1 entradas de %2 no son del almacén y se dejan como están: %3"_s.arg(summary.Unknown.size())
                .arg(store.FilesDir(), summary.Unknown.mid(0, 20).join(u", "_s)));
}

int Serve(const ServerOptions &options)
{
    const servers::RequestLog log(u"kferrox-docstore"_s);
    // The key is checked before the store opens its folder: a server that cannot use it never serves.
    const std::shared_ptr<const servers::StoreTicketKey> ticketKey =
        options.TicketKeyFile.isEmpty()
            ? nullptr
            : servers::StoreTicketKey::Load(options.TicketKeyFile, u"--require-ticket"_s);
    // The local folder with its SQLite index, or (--s3) a bucket with a PostgreSQL index.
    std::unique_ptr<FileStore> local;
    std::unique_ptr<objectstore::ServedObjectStore> shared;
    DocumentStore *store = nullptr;
    QString where;
    if (options.S3.Enabled()) {
        shared = std::make_unique<objectstore::ServedObjectStore>(options.S3, options.DataDir, log);
        store = &shared->Store();
        where = shared->Describe();
    } else {
        local = std::make_unique<FileStore>(options.DataDir);
        Recover(*local, log);
        store = local.get();
        where = u"datos en %1"_s.arg(options.DataDir);
    }
    RegisterMTOMService();
    const SoapServiceDescription description = MTOMServiceDescription();
    DocStoreService service(*store, options.MaxSize, options.Multipart);
    if (ticketKey) {
        service.RequireTickets(ticketKey);
        log.Info(
            u"atiende las solicitudes de una empresa solo con un tiquete vigente del servidor de aplicaciones"_s);
    }
    const std::string path = MTOMServicePath.toString().toStdString();

    std::signal(SIGPIPE, SIG_IGN);

    servers::HttpServer server;
    servers::UseServerSocketDefaults(server);
    server.SetTrustedProxies(options.TrustedProxies);
    // Base64 text is 4/3 of the file; beyond twice the limit a request is cut off unread.
    server.set_payload_max_length(size_t(qMax<qint64>(options.MaxSize * 2, options.MaxSize + (64 << 20))));

    server.Post(path, [&](const httplib::Request &request, httplib::Response &response,
                          const httplib::ContentReader &reader) {
        const qint64 started = servers::NowNanoseconds();
        const std::unique_ptr<RequestReceiver> receiver = service.NewReceiver();
        DocStoreReply reply;
        try {
            bool readFailed = false;
            QString readError;
            const bool complete = reader([&](const char *data, size_t length) {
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
            // A body that ended before its Content-Length (cut off, or stalled past the body
            // timeout) is refused whole: nothing of it is stored.
            if (!complete && !readFailed) {
                readFailed = true;
                readError = u"La solicitud llegó incompleta: el cuerpo terminó antes de su Content-Length"_s;
            }
            reply = readFailed
                        ? service.Fault(u"Client"_s, readError)
                        : service.Handle(QByteArray::fromStdString(request.get_header_value("SOAPAction")),
                                         *receiver);
        } catch (const std::exception &error) {
            reply = service.Fault(u"Server"_s, QString::fromUtf8(error.what()));
        }
        log.RequestLine(u"%1 POST %2 %3 (%4 bytes recibidos, %5 ms)"_s
                            .arg(options.TrustedProxies.ClientOf(request), reply.Operation, reply.Summary)
                            .arg(receiver->BytesReceived())
                            .arg(servers::MillisecondsSince(started), 0, 'f', 1));
        Send(response, std::move(reply));
    });

    server.Get(path, [&](const httplib::Request &request, httplib::Response &response) {
        if (request.has_param("singleWsdl") || request.has_param("wsdl")) {
            const std::string host = request.has_header("Host")
                                         ? request.get_header_value("Host")
                                         : options.Listen.toStdString() + ':' + std::to_string(options.Port);
            const QString address =
                QString::fromStdString((options.Tls.Enabled() ? "https://" : "http://") + host + path);
            const QByteArray wsdl = WriteWsdl(description, address);
            response.set_content(wsdl.constData(), size_t(wsdl.size()), "text/xml; charset=utf-8");
            log.Info(u"%1 GET descripción del servicio"_s.arg(options.TrustedProxies.ClientOf(request)));
            return;
        }
        const std::string text =
            "SMTOMServiceManager: servicio SOAP 1.1 de documentos. Su descripción (WSDL) está en " + path +
            "?singleWsdl\n";
        response.set_content(text, "text/plain; charset=utf-8");
    });

    servers::ListenOptions listen;
    listen.host = options.Listen;
    listen.port = quint16(options.Port);
    listen.tls = options.Tls;
    return servers::ServeUntilStopped(
        server, listen, log,
        u"%1 (%2, como mucho %3 bytes por archivo%4)"_s.arg(QString::fromStdString(path), where)
            .arg(options.MaxSize)
            .arg(options.Multipart ? u", responde como multipart/related"_s : QString()));
}

} // namespace

int main(int argc, char **argv)
{
    servers::BlockStopSignals(); // before any thread starts
    cli::CommandLine commandLine(u"kferrox-docstore"_s,
                                 u"El almacén de documentos de referencia: el servicio SOAP 1.1 "
                                 u"SMTOMServiceManager, con los archivos y su base de datos en una carpeta. "
                                 u"Véase docs/operations.md."_s);
    AddServerOptions(commandLine);
    return cli::Run(commandLine, cli::ArgumentsOf(argc, argv), [&] {
        const ServerOptions options = ReadServerOptions(commandLine);
        if (options.MigrateToS3)
            return objectstore::RunStoreMigration(options.S3, options.DataDir);
        return options.BackupDir.isEmpty() && options.RestoreDir.isEmpty() ? Serve(options) : Backup(options);
    });
}
