#pragma once
// The rules of the process window's session start-up that need no window: how the host's
// company-and-type value splits, how the permission string grants access, the login
// request and response, the status line and the engine colour. Pure functions, so each rule
// can be checked case by case.

#include "core/Variant.h"
#include "host/SessionContext.h"

#include <QColor>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace kferrox {

// gStEmpresaTipo split at the user-type letter ("C" first, then "D", then "A").
struct TTipoUsuario {
    QString Empresa;
    QString Tipo;
    qint16 PosTipo = 0; // 1-based
};
// Raises Exception("Tipo de Usuario Inválido") when none of the letters is there.
TTipoUsuario SepararTipoUsuario(const QString &pStEmpresaTipo);

// The type letter at pSmPosTipo and the nine characters after it; a character beyond the end
// of the string reads as "".
struct TCaracteresPermiso {
    QString Tipo;
    std::array<QString, 9> Permisos; // gStPermiso1 .. gStPermiso5, then four unused
};
TCaracteresPermiso LeerPermisos(const QString &pStPermisos, qint16 pSmPosTipo);

// PgnVerificarPermisos without the window: whether the user may enter and the right that
// becomes gStPermiso2 ("S" may accept, "N" may only look).
struct TDerechos {
    bool Acceso = false;
    QString Derecho = QStringLiteral("N");
    bool Auditor = false;
};
TDerechos EvaluarDerechos(const QString &pStUsuario, const TCaracteresPermiso &pPermisos);

// PEjePerm: the enabled state of the accept and selection buttons for gStPermiso1/2;
// nullopt when that combination leaves them as they are.
std::optional<bool> HabilitarAceptar(const QString &pStPermiso1, const QString &pStPermiso2);

// The eight elements of ProgramLogin's request. Raises EConvertError when gStEmpresa is not
// an integer.
Variant PedidoLogin(const TSessionContext &pSesion, const QString &pStDatoLogin3);

// The login response, read as far as the start-up reads it. Missing elements read as empty.
struct TRespuestaLogin {
    QString Motor, Base, Servidor;
    QString Mensaje;
    bool Detener = false;
    bool TieneEmpresas = false;
    QString Codigos, Nombres;
    QString VersionServidor, FechaServidor;
    QString Permisos;
    QString FormatoFecha;
    qint16 CantHilos = 1; // at least 1
    bool Traza = false;
};
TRespuestaLogin LeerRespuestaLogin(const Variant &pRespuesta);

struct TEmpresa {
    QString Codigo;
    QString Nombre;
};
// The company list from the comma-separated codes and names, one entry per position.
QList<TEmpresa> ListaEmpresas(const QString &pStCodigos, const QString &pStNombres);

// The caption of the main menu's third item: engine, database, server and protocol.
QString LineaEstado(const QString &pStMotor, const QString &pStBase, const QString &pStServidor,
                    const QString &pStProtocolo);
// The engine square's colour; invalid for an engine without a colour of its own.
QColor ColorMotor(const QString &pStMotor, bool pBoTraza);

} // namespace kferrox
