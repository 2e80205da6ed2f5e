/*
 * Holds the start-up rules as functions of their arguments. The position SepararTipoUsuario finds
 * is the one LeerPermisos takes to locate the type letter in the permission string, and the
 * characters it picks are what EvaluarDerechos judges. On the login side one function packs the
 * request, another unpacks the response by position, and ListaEmpresas pairs the codes and names
 * that came with it.
 */
#include "framework/gnproce/GnProceSesion.h"

#include "core/Errors.h"
#include "core/TextUtils.h"

namespace kferrox {

using namespace Qt::StringLiterals;

TTipoUsuario SepararTipoUsuario(const QString &pStEmpresaTipo)
{
    // The order of the letters decides, not their place in the text: "1D2C" splits at C into
    // "1D2", "C" and position 4. Lower-case letters do not match.
    for (const QChar letra : {u'C', u'D', u'A'}) {
        const qsizetype pos = pStEmpresaTipo.indexOf(letra);
        if (pos < 0)
            continue;
        return {pStEmpresaTipo.left(pos), QString(letra), qint16(pos + 1)};
    }
    throw Exception(u"Tipo de Usuario Inválido"_s);
}

TCaracteresPermiso LeerPermisos(const QString &pStPermisos, qint16 pSmPosTipo)
{
    // Positions count from 1, and one outside the string gives "", so a short permission string
    // needs no check by the caller.
    const auto caracter = [&pStPermisos](qsizetype posicion) {
        return posicion >= 1 && posicion <= pStPermisos.size() ? QString(pStPermisos.at(posicion - 1))
                                                               : QString();
    };
    TCaracteresPermiso resultado;
    resultado.Tipo = caracter(pSmPosTipo);
    // With pSmPosTipo 3 the type is character 3 and the nine permissions are characters 4 to 12.
    for (size_t i = 0; i < resultado.Permisos.size(); ++i)
        resultado.Permisos[i] = caracter(pSmPosTipo + qsizetype(i) + 1);
    return resultado;
}

TDerechos EvaluarDerechos(const QString &pStUsuario, const TCaracteresPermiso &pPermisos)
{
    TDerechos derechos;
    // Without a user the defaults stand: no access and the right "N".
    if (pStUsuario.isEmpty())
        return derechos;
    const QString &permiso2 = pPermisos.Permisos[1];
    const QString &tipo = pPermisos.Tipo;
    // Type C enters only with a second permission character, whatever its value, "N" included;
    // another type letter is enough by itself.
    derechos.Acceso = !permiso2.isEmpty() || (!tipo.isEmpty() && tipo != u"C");
    if (!derechos.Acceso)
        return derechos;
    if (tipo == u"C") {
        derechos.Derecho = permiso2;
    } else if (tipo == u"A") {
        derechos.Derecho = u"N"_s;
        derechos.Auditor = true;
    } else if (tipo == u"D") {
        derechos.Derecho = u"S"_s;
    }
    return derechos;
}

std::optional<bool> HabilitarAceptar(const QString &pStPermiso1, const QString &pStPermiso2)
{
    // "N" disables whatever the first permission is, while "S" enables only beside an "S" or "N":
    // "S" with an empty first permission gives nullopt.
    if (pStPermiso2 == u"N")
        return false;
    if (pStPermiso2 == u"S" && (pStPermiso1 == u"S" || pStPermiso1 == u"N"))
        return true;
    return std::nullopt;
}

Variant PedidoLogin(const TSessionContext &pSesion, const QString &pStDatoLogin3)
{
    return Variant::Array({Variant(pSesion.gStDatoLogin1), Variant(pSesion.gStUsuario),
                           Variant(pStDatoLogin3), Variant(pSesion.gStTipoUsuario),
                           Variant(StrToInt(pSesion.gStEmpresa)), Variant(pSesion.gStPrograma),
                           Variant(pSesion.gStIpCliente), Variant(pSesion.gStProtocolo)});
}

TRespuestaLogin LeerRespuestaLogin(const Variant &pRespuesta)
{
    // An index past the end, or a response that is no array, gives an empty variant, which the two
    // helpers below turn into "" and false.
    const auto elemento = [&pRespuesta](qsizetype i) {
        static const Variant vacio;
        return pRespuesta.IsArray() && i <= pRespuesta.ArrayHighBound() ? pRespuesta[i] : vacio;
    };
    const auto texto = [&](qsizetype i) { return elemento(i).IsNull() ? QString() : elemento(i).ToString(); };
    const auto logico = [&](qsizetype i) { return !elemento(i).IsEmptyOrNull() && elemento(i).ToBool(); };

    TRespuestaLogin r;
    r.Motor = texto(0);
    r.Base = texto(1);
    r.Servidor = texto(2);
    r.Mensaje = texto(3);
    r.Detener = logico(4);
    r.TieneEmpresas = logico(6);
    r.Codigos = texto(7);
    r.Nombres = texto(8);
    r.VersionServidor = texto(9);
    r.FechaServidor = texto(10);
    r.Permisos = texto(11);
    r.FormatoFecha = texto(13);
    const qsizetype alto = pRespuesta.IsArray() ? pRespuesta.ArrayHighBound() : -1;
    if (alto > 13 && !elemento(14).IsEmptyOrNull())
        r.CantHilos = qint16(elemento(14).ToInt());
    // A missing element keeps the default of 1, and an explicit 0 is raised to it.
    if (r.CantHilos == 0)
        r.CantHilos = 1;
    if (alto > 14)
        r.Traza = logico(15);
    return r;
}

QList<TEmpresa> ListaEmpresas(const QString &pStCodigos, const QString &pStNombres)
{
    const QStringList codigos = pStCodigos.split(u',');
    const QStringList nombres = pStNombres.split(u',');
    QList<TEmpresa> empresas;
    // Splitting "" gives one empty piece, which would otherwise become a company without a code.
    if (pStCodigos.isEmpty())
        return empresas;
    // The codes set the length: "1,2,3" with "A,B" gives a third company without a name, and
    // surplus names are dropped.
    for (qsizetype i = 0; i < codigos.size(); ++i)
        empresas.append({codigos.at(i), i < nombres.size() ? nombres.at(i) : QString()});
    return empresas;
}

QString LineaEstado(const QString &pStMotor, const QString &pStBase, const QString &pStServidor,
                    const QString &pStProtocolo)
{
    QString linea = u"    Motor :"_s + pStMotor;
    // For ORA the base label stays blank and pStBase takes the server's position.
    if (pStMotor == u"ORA")
        linea += u"  Base:              "_s + u"  Servidor: "_s + pStBase;
    else
        linea += u"  Base: "_s + pStBase + u"  Servidor: "_s + pStServidor;
    return linea + u"     Protocolo: "_s + pStProtocolo;
}

QColor ColorMotor(const QString &pStMotor, bool pBoTraza)
{
    // Tested before the engine, so tracing hides the engine's own colour.
    if (pBoTraza)
        return QColor(255, 255, 6);
    if (pStMotor == u"ORA")
        return QColor(Qt::red);
    if (pStMotor == u"MSSQL")
        return QColor(Qt::blue);
    if (pStMotor == u"PG")
        return QColor(0, 128, 0);
    // The reference server's embedded engine, which the suite's own servers never report.
    if (pStMotor == u"SQLITE")
        return QColor(0, 128, 128);
    return QColor();
}

} // namespace kferrox
