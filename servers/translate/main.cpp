// kferrox-translate: the translation service (SKWsAesml), on loopback unless told otherwise.
//   kferrox-translate [--listen ADDRESS] [--port 8730] [--data DIR]
// DIR holds <language number>/<program>.json; by default the definitions shipped beside
// the binary.

#include "core/CommandLine.h"
#include "language/SKWsAesml.h"
#include "servers/common/HttpServer.h"
#include "servers/common/HttpServing.h"
#include "servers/common/RequestLog.h"
#include "servers/translate/TranslateService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <httplib.h>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

constexpr quint16 kDefaultPort = 8730;
constexpr std::size_t kMaxRequest = 1 << 20; // translation requests are small
// A window asks once at start-up; idle connections need not linger, and a stop waits for them.
constexpr time_t kKeepAliveSeconds = 1;

// The whole body is read into memory first, because set_content needs a pointer and a length. It
// copies the bytes, so the local array may go when this returns, and the explicit length means a
// zero byte would not cut the answer short.
void Reply(httplib::Response &res, const SoapAnswer &answer)
{
    SoapByteSource body = answer.Body;
    const QByteArray bytes = body.ReadAll();
    res.status = answer.Status;
    res.set_content(bytes.constData(), static_cast<std::size_t>(bytes.size()),
                    answer.ContentType.constData());
}

// The presence of either parameter is enough and its value is not looked at, so "?wsdl" and
// "?singleWsdl" select the same document.
bool WantsWsdl(const httplib::Request &req)
{
    return req.has_param("singleWsdl") || req.has_param("wsdl");
}

int Serve(const cli::CommandLine &commandLine)
{
    const servers::ListenOptions listen = servers::ReadAddressOptions(commandLine, kDefaultPort);
    const QString data =
        QFileInfo(commandLine.IsSet(u"data"_s)
                      ? commandLine.Value(u"data"_s)
                      : QDir(QCoreApplication::applicationDirPath()).filePath(u"translate-definitions"_s))
            .absoluteFilePath();
    if (!QFileInfo(data).isDir())
        throw Exception(u"la carpeta de definiciones %1 no existe; indíquela con --data"_s.arg(data));
    servers::HttpServer server;
    servers::UseServerSocketDefaults(server);
    server.set_payload_max_length(kMaxRequest);
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    const servers::RequestLog log(u"kferrox-translate"_s);
    // The service's description names its address: bound first, so that with --port 0 it names
    // the port the system gave.
    const quint16 port = servers::BindServer(server, listen, log);
    if (port == 0)
        return 1;
    const QString soapPath = SKWsAesml::SoapPath.toString();
    // The address the service's description gives: the one it listens on, or this machine's
    // loopback when it listens on every address.
    const QString host = listen.host == u"0.0.0.0"_s || listen.host == u"::"_s ? u"127.0.0.1"_s : listen.host;
    const QString address =
        u"%1://%2:%3%4"_s.arg(servers::SchemeOf(listen), host.contains(u':') ? u'[' + host + u']' : host)
            .arg(port)
            .arg(soapPath);
    const TranslateService service(DefinitionStore(data), address);

    const std::string soap = soapPath.toStdString();
    const std::string wsdl = SKWsAesml::WsdlPath.toString().toStdString();
    // One line per request: the operation asked for, never the texts.
    auto post = [&service, &log](const httplib::Request &req, httplib::Response &res) {
        const qint64 start = servers::NowNanoseconds();
        const std::string action = req.get_header_value("SOAPAction");
        Reply(res, service.Handle(QByteArray::fromStdString(action), QByteArray::fromStdString(req.body)));
        const QString operation = QString::fromStdString(action).remove(u'"').section(u'/', -1);
        log.Request(u"POST"_s, QString::fromStdString(req.path), operation, res.status,
                    res.status < 400 ? u"ok"_s : u"fault"_s, servers::MillisecondsSince(start));
    };
    auto get = [&service, &log](const httplib::Request &req, httplib::Response &res) {
        const qint64 start = servers::NowNanoseconds();
        if (!WantsWsdl(req)) {
            res.set_content("SKWsAesml: la descripción del servicio está en ?singleWsdl\n",
                            "text/plain; charset=utf-8");
        } else {
            res.set_content(service.Wsdl().constData(), static_cast<std::size_t>(service.Wsdl().size()),
                            "text/xml; charset=utf-8");
        }
        log.Request(u"GET"_s, QString::fromStdString(req.path), WantsWsdl(req) ? u"wsdl"_s : QString(), 200,
                    u"ok"_s, servers::MillisecondsSince(start));
    };
    server.Post(soap, post);
    server.Post(wsdl, post);
    server.Get(soap, get);
    server.Get(wsdl, get);

    return servers::ServeBoundUntilStopped(server, listen, port, log,
                                           u"%1 (definiciones en %2)"_s.arg(address, data));
}

} // namespace

int main(int argc, char **argv)
{
    servers::BlockStopSignals(); // before any thread starts
    cli::CommandLine commandLine(u"kferrox-translate"_s,
                                 u"El servicio de traducción SKWsAesml (SOAP 1.1): sirve las definiciones "
                                 u"de idioma <idioma>/<programa>.json de una carpeta. Véase "
                                 u"docs/operations.md."_s);
    servers::AddAddressOptions(commandLine, kDefaultPort);
    commandLine.AddOption({u"data"_s,
                           u"Carpeta de definiciones: <idioma>/<programa>.json (por omisión las que "
                           u"acompañan al programa)."_s,
                           u"carpeta"_s});
    // The lambda creates the QCoreApplication before Serve runs, because applicationDirPath()
    // needs a live instance. Qt keeps a reference to argc and uses argv, which is why they are
    // captured by reference from main and not copied.
    return cli::Run(commandLine, cli::ArgumentsOf(argc, argv), [&] {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(u"kferrox-translate"_s);
        return Serve(commandLine);
    });
}
