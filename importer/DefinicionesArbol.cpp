#include "importer/DefinicionesArbol.h"

#include "importer/ArbolFerrox.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The list must match the keys LeerDefinicionArbol copies into the record: one read there but not
// listed here would arrive as an empty text without an error.
const char16_t *const kCamposPrograma[] = {u"tabla", u"programa", u"nombre", u"campo", u"tipo"};

// Returns the first key that is absent or not a string, or an empty text when the program is
// complete. An empty string value passes, while a number such as "tipo": 1 does not.
QString Falta(const QJsonObject &objeto)
{
    for (const char16_t *campo : kCamposPrograma)
        if (!objeto.value(QString::fromUtf16(campo)).isString())
            return QString::fromUtf16(campo);
    return {};
}

// Here k counts from 1 and the list from 0. For k = 2 of 3 named Nomina the result is "Nomina" (2
// de 3), with the quotes; with a blank or absent name it is just 2 de 3.
QString NombreDefinicion(qsizetype k, qsizetype total, const QStringList &nombres)
{
    const QString numero = u"%1 de %2"_s.arg(k).arg(total);
    if (k - 1 < nombres.size() && !nombres.at(k - 1).trimmed().isEmpty())
        return u"\"%1\" (%2)"_s.arg(nombres.at(k - 1).trimmed(), numero);
    return numero;
}

} // namespace

QString TextoModulo(const QString &nombre)
{
    QString texto = nombre;
    return texto.replace(u'_', u' ');
}

TDefinicionArbol LeerDefinicionArbol(const QString &json, const QString &definicion)
{
    TDefinicionArbol resultado;
    // Only records the message; each caller decides whether to return, skip the item or go on.
    auto error = [&](const QString &que) {
        resultado.Errores.append(u"La definición %1 de Fuentes Externas de Datos %2. Corrija su DAT_FEXD; "
                                 u"las demás definiciones se cargaron."_s.arg(definicion, que));
    };
    QJsonParseError analisis;
    const QJsonDocument documento = QJsonDocument::fromJson(json.toUtf8(), &analisis);
    if (analisis.error != QJsonParseError::NoError) {
        error(u"no es un JSON válido (%1, en el carácter %2)"_s.arg(analisis.errorString())
                  .arg(analisis.offset));
        return resultado;
    }
    if (!documento.isObject()) {
        error(u"no es un objeto JSON"_s);
        return resultado;
    }
    const QJsonObject raiz = documento.object();
    if (!raiz.value(u"Modulos"_s).isArray()) {
        error(u"no tiene el arreglo \"Modulos\""_s);
        return resultado;
    }
    const QJsonArray modulos = raiz.value(u"Modulos"_s).toArray();
    for (qsizetype i = 0; i < modulos.size(); ++i) {
        // An element that is not an object converts to an empty one, so it ends in the same error
        // as a missing name.
        const QJsonValue nombre = modulos.at(i).toObject().value(u"nombre"_s);
        if (!nombre.isString()) {
            error(u"tiene un módulo sin \"nombre\" (el %1 de \"Modulos\")"_s.arg(i + 1));
            continue;
        }
        TModuloDefinido modulo;
        modulo.Nombre = nombre.toString();
        // The key is the name as written, underscores included; TextoModulo is only for display.
        // An absent list is accepted as a module without programs. Anything else that is not an
        // array is reported, but the module still goes in, empty, because toArray then gives an
        // empty array.
        const QJsonValue programas = raiz.value(modulo.Nombre);
        if (!programas.isUndefined() && !programas.isArray())
            error(u"tiene en \"%1\" algo que no es un arreglo de programas"_s.arg(modulo.Nombre));
        const QJsonArray lista = programas.toArray();
        for (qsizetype j = 0; j < lista.size(); ++j) {
            const QJsonObject programa = lista.at(j).toObject();
            const QString falta = Falta(programa);
            if (!falta.isEmpty()) {
                error(u"tiene en \"%1\" un programa sin el texto \"%2\" (el programa %3)"_s
                          .arg(modulo.Nombre, falta)
                          .arg(j + 1));
                continue;
            }
            TRecFerrox registro;
            registro.RadTabl = programa.value(u"tabla"_s).toString();
            registro.ProCodi = programa.value(u"programa"_s).toString();
            registro.NomProg = programa.value(u"nombre"_s).toString();
            registro.FldBrow = programa.value(u"campo"_s).toString();
            registro.TypEmpl = programa.value(u"tipo"_s).toString();
            modulo.Programas.append(registro);
        }
        resultado.Modulos.append(modulo);
    }
    return resultado;
}

QStringList ConstruirArbol(TArbolFerrox &arbol, const Variant &pDataOUT, const QStringList &nombres)
{
    const bool respuesta = pDataOUT.IsArray() && pDataOUT.ArrayCount() >= 2;
    const Variant estado = respuesta ? pDataOUT[0] : Variant(1);
    if (!estado.IsOrdinal() || estado.ToInt() != 0) {
        TNodoFerrox *mensaje = arbol.InsertarPrimero(
            TipoNodo::Modulo, u"Sin parametrización en Fuentes Externas de Datos.."_s + estado.ToString());
        // After an error the payload is its message.
        if (respuesta && pDataOUT[1].kind() == Variant::Kind::String)
            arbol.CambiarTipo(mensaje, TipoNodo::Modulo, pDataOUT[1].ToString());
        return {};
    }
    const Variant &definiciones = pDataOUT[1];
    if (!definiciones.IsArray())
        return {};
    QStringList errores;
    const qsizetype total = definiciones.ArrayHighBound();
    for (qsizetype k = 1; k <= total; ++k) {
        const TDefinicionArbol definicion =
            LeerDefinicionArbol(definiciones[k].ToString(), NombreDefinicion(k, total, nombres));
        errores += definicion.Errores;
        for (const TModuloDefinido &modulo : definicion.Modulos) {
            TNodoFerrox *nodo = arbol.InsertarPrimero(TipoNodo::Modulo, TextoModulo(modulo.Nombre));
            arbol.MarcarConHijos(nodo);
            for (const TRecFerrox &programa : modulo.Programas)
                arbol.Agregar(nodo, TipoNodo::Programa, programa.NomProg,
                              std::make_unique<TRecFerrox>(programa));
        }
    }
    return errores;
}

} // namespace kferrox
