#pragma once
// The reference application server behind a loopback proxy that lets a test change what
// ProgramLogin carries: the start-up messages the real server never causes (a server that
// asks to stop, a user without companies, an empty company list, no user) reach the window
// as a server could send them. Every other call passes through unchanged.

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>

namespace kferrox::test {

class TProxyLogin {
public:
    // Elements of a variant array as the wire carries them ({"t": kind, "v": value}).
    using Cambio = std::function<void(QJsonArray &elementos)>;

    // destino: the port of the real server. cambiarRespuesta edits the login's response array,
    // cambiarPedido the request array before it goes on.
    TProxyLogin(quint16 destino, Cambio cambiarRespuesta, Cambio cambiarPedido = {});
    ~TProxyLogin();
    TProxyLogin(const TProxyLogin &) = delete;
    TProxyLogin &operator=(const TProxyLogin &) = delete;

    quint16 Port() const { return FPort; }

    static QJsonObject Texto(const QString &valor);
    static QJsonObject Logico(bool valor);

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    quint16 FPort = 0;
};

} // namespace kferrox::test
