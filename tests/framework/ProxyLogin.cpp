#include "tests/framework/ProxyLogin.h"

#include "tests/support/StubListening.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

namespace kferrox::test {

using namespace Qt::StringLiterals;

namespace {

// Applies `cambio` to the "v" of argument `argumento` of a call's JSON body.
std::string Cambiar(const std::string &cuerpo, int argumento, const TProxyLogin::Cambio &cambio)
{
    QJsonObject llamada = QJsonDocument::fromJson(QByteArray::fromStdString(cuerpo)).object();
    QJsonArray args = llamada[u"args"_s].toArray();
    QJsonObject arreglo = args.at(argumento).toObject();
    QJsonArray elementos = arreglo[u"v"_s].toArray();
    cambio(elementos);
    arreglo[u"v"_s] = elementos;
    args[argumento] = arreglo;
    llamada[u"args"_s] = args;
    return QJsonDocument(llamada).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

struct TProxyLogin::Impl {
    httplib::Server Server;
    StubListening Listening;
};

TProxyLogin::TProxyLogin(quint16 destino, Cambio cambiarRespuesta, Cambio cambiarPedido)
    : FImpl(std::make_unique<Impl>())
{
    FImpl->Server.Post(".*", [destino, cambiarRespuesta, cambiarPedido](const httplib::Request &req,
                                                                        httplib::Response &res) {
        std::string cuerpo = req.body;
        const bool login =
            req.path == "/v1/call" &&
            QJsonDocument::fromJson(QByteArray::fromStdString(cuerpo)).object()[u"method"_s].toString() ==
                u"ProgramLogin"_s;
        if (login && cambiarPedido)
            cuerpo = Cambiar(cuerpo, 0, cambiarPedido);
        httplib::Client cliente("127.0.0.1", destino);
        cliente.set_read_timeout(60);
        const std::string tipo = req.get_header_value("Content-Type");
        httplib::Result respuesta = cliente.Post(req.path, cuerpo, tipo.empty() ? "application/json" : tipo);
        if (!respuesta) {
            res.status = 502;
            return;
        }
        std::string salida = respuesta->body;
        if (login && respuesta->status == 200 && cambiarRespuesta)
            salida = Cambiar(salida, 1, cambiarRespuesta);
        res.status = respuesta->status;
        res.set_content(salida, respuesta->get_header_value("Content-Type"));
    });
    FImpl->Server.set_tcp_nodelay(true);
    // One request per connection: a client's idle connection would hold the stop back.
    FImpl->Server.set_keep_alive_max_count(1);
    const int puerto = FImpl->Server.bind_to_any_port("127.0.0.1");
    FPort = quint16(puerto > 0 ? puerto : 0);
    FImpl->Listening.Start(FImpl->Server, puerto);
}

TProxyLogin::~TProxyLogin()
{
    FImpl->Listening.Stop(FImpl->Server);
}

QJsonObject TProxyLogin::Texto(const QString &valor)
{
    return {{u"t"_s, u"string"_s}, {u"v"_s, valor}};
}

QJsonObject TProxyLogin::Logico(bool valor)
{
    return {{u"t"_s, u"bool"_s}, {u"v"_s, valor}};
}

} // namespace kferrox::test
