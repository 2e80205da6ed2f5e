// kferrox-translate: the translation service (SKWsAesml) on loopback.
//   kferrox-translate [--port 8730] [--data DIR]
// DIR holds <language number>/<program>.json; by default the definitions shipped beside
// the binary.

#include "language/SKWsAesml.h"
#include "servers/common/HttpServing.h"
#include "servers/common/RequestLog.h"
#include "servers/translate/TranslateService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <httplib.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

constexpr quint16 kDefaultPort = 8730;
constexpr std::size_t kMaxRequest = 1 << 20; // translation requests are small
// A window asks once at start-up; idle connections need not linger, and a stop waits for them.
constexpr time_t kKeepAliveSeconds = 1;

void Reply(httplib::Response &res, const SoapAnswer &answer)
{
    SoapByteSource body = answer.Body;
    const QByteArray bytes = body.ReadAll();
    res.status = answer.Status;
    res.set_content(bytes.constData(), static_cast<std::size_t>(bytes.size()),
                    answer.ContentType.constData());
}

bool WantsWsdl(const httplib::Request &req)
{
    return req.has_param("singleWsdl") || req.has_param("wsdl");
}

} // namespace

int main(int argc, char **argv)
{
    servers::BlockStopSignals(); // before any thread starts

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"kferrox-translate"_s);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Servicio de traducción SKWsAesml (SOAP 1.1) en 127.0.0.1"_s);
    parser.addHelpOption();
    const QCommandLineOption portOption(u"port"_s, u"Puerto TCP (por omisión 8730)."_s, u"port"_s,
                                        QString::number(kDefaultPort));
    const QCommandLineOption dataOption(
        u"data"_s, u"Carpeta de definiciones: <idioma>/<programa>.json."_s, u"dir"_s,
        QDir(QCoreApplication::applicationDirPath()).filePath(u"translate-definitions"_s));
    parser.addOption(portOption);
    parser.addOption(dataOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port == 0 || port > 65535) {
        std::fprintf(stderr, "kferrox-translate: el puerto '%s' no es válido (1 a 65535)\n",
                     qPrintable(parser.value(portOption)));
        return 2;
    }
    const QString data = QFileInfo(parser.value(dataOption)).absoluteFilePath();
    if (!QFileInfo(data).isDir()) {
        std::fprintf(stderr,
                     "kferrox-translate: la carpeta de definiciones %s no existe; indíquela con --data\n",
                     qPrintable(data));
        return 2;
    }

    const QString soapPath = SKWsAesml::SoapPath.toString();
    const QString address = u"http://127.0.0.1:%1%2"_s.arg(port).arg(soapPath);
    const TranslateService service(DefinitionStore(data), address);

    httplib::Server server;
    servers::UseServerSocketDefaults(server);
    server.set_payload_max_length(kMaxRequest);
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    const std::string soap = soapPath.toStdString();
    const std::string wsdl = SKWsAesml::WsdlPath.toString().toStdString();
    auto post = [&service](const httplib::Request &req, httplib::Response &res) {
        const std::string action = req.get_header_value("SOAPAction");
        Reply(res, service.Handle(QByteArray::fromStdString(action), QByteArray::fromStdString(req.body)));
    };
    auto get = [&service](const httplib::Request &req, httplib::Response &res) {
        if (!WantsWsdl(req)) {
            res.set_content("SKWsAesml: la descripción del servicio está en ?singleWsdl\n",
                            "text/plain; charset=utf-8");
            return;
        }
        res.set_content(service.Wsdl().constData(), static_cast<std::size_t>(service.Wsdl().size()),
                        "text/xml; charset=utf-8");
    };
    server.Post(soap, post);
    server.Post(wsdl, post);
    server.Get(soap, get);
    server.Get(wsdl, get);

    servers::ListenOptions listen;
    listen.port = quint16(port);
    const servers::RequestLog log(u"kferrox-translate"_s);
    return servers::ServeUntilStopped(server, listen, log, u"%1 (definitions in %2)"_s.arg(address, data));
}
