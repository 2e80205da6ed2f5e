#pragma once
// Sends one message over SMTP with libcurl: TLS from the first byte or STARTTLS, user-name and
// password authentication or none, the server's certificate verified. Blocking, as the notes
// send while saving. The password is never part of a text this returns.

#include "components/notas/CorreoNota.h"

#include <QString>

namespace kferrox::notas {

struct TResultadoEnvio {
    enum class TEtapa { Enviado, Conexion, Envio };
    TEtapa Etapa = TEtapa::Enviado;
    QString Clase;   // the failure's kind
    QString Mensaje; // what went wrong, for the user
    bool Enviado() const { return Etapa == TEtapa::Enviado; }
};

struct TCredencialSmtp {
    QString Usuario;
    QString Clave;
};

// Raises EInOutError when an attachment cannot be read (nothing is sent then).
TResultadoEnvio EnviarSmtp(const TConfigCorreo &config, const TCredencialSmtp &credencial,
                           const TMensajeCorreo &mensaje);

// The header form of a text: as it is when plain ASCII, else an RFC 2047 encoded word.
QByteArray EncabezadoMime(const QString &texto);

} // namespace kferrox::notas
