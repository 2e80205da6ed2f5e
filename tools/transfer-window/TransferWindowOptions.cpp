#include "tools/transfer-window/TransferWindowOptions.h"

#include "core/Errors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

QString TransferWindowUsage()
{
    return u"Uso: kferrox-transfer-window --user USUARIO [opciones] (--entry JSON ... | --entries ARCHIVO)\n"
           u"Abre la ventana de transferencia masiva de anexos fuera del programa anfitrión.\n"
           u"  --appserver DIRECCION   servidor de aplicaciones: http://host:puerto o host:puerto\n"
           u"                          (por omisión 127.0.0.1:8710)\n"
           u"  --user USUARIO          usuario con el que se inicia la sesión (obligatorio)\n"
           u"  --password-file ARCHIVO archivo cuya primera línea es la contraseña; sin él se pide\n"
           u"                          en la terminal (o se lee una línea de la entrada estándar)\n"
           u"  --empresa N             código de la empresa (por omisión 1)\n"
           u"  --docstore URL          dirección del almacén de documentos (por omisión la de la\n"
           u"                          empresa en GN_WEBSE)\n"
           u"  --mode masivo|individual  modo de la transferencia (por omisión masivo)\n"
           u"  --entry JSON            un anexo: el arreglo de entrega en JSON, por ejemplo\n"
           u"                          "
           u"'[\"BI_EMPDO\",1,1020304050,\"BIEMPDO\",\"\",\"\",3,\"/ruta/a.pdf\",\"COD_EMPL\"]'\n"
           u"                          (tabla, empresa, identificación, programa, nombre del programa,\n"
           u"                          GUID, tipo de documento, archivo, columna); se puede repetir\n"
           u"  --entries ARCHIVO       un arreglo de entrega por línea; se omiten las líneas vacías y\n"
           u"                          las que empiezan por #\n"
           u"  --run                   pulsa \"Transferencia\" al abrir la ventana\n"
           u"  --screenshot ARCHIVO    guarda una imagen de la ventana (tras la transferencia con\n"
           u"                          --run) y la cierra\n"_s;
}

bool ParseAppServerAddress(const QString &text, QString &host, quint16 &port, QString &message)
{
    QString resto = text.trimmed();
    if (resto.startsWith(u"http://"_s, Qt::CaseInsensitive)) {
        const QUrl url(resto);
        if (!url.isValid() || url.host().isEmpty() || (url.path() != u"" && url.path() != u"/")) {
            message =
                u"La dirección del servidor de aplicaciones \"%1\" no es válida: use http://host:puerto"_s
                    .arg(text);
            return false;
        }
        host = url.host();
        port = quint16(url.port(8710));
        return true;
    }
    const qsizetype dosPuntos = resto.lastIndexOf(u':');
    host = dosPuntos < 0 ? resto : resto.left(dosPuntos);
    port = 8710;
    if (dosPuntos >= 0) {
        bool ok = false;
        const uint numero = resto.mid(dosPuntos + 1).toUInt(&ok);
        if (!ok || numero == 0 || numero > 65535) {
            message =
                u"El puerto de \"%1\" no es válido: use host:puerto con un puerto de 1 a 65535"_s.arg(text);
            return false;
        }
        port = quint16(numero);
    }
    if (host.isEmpty() || host.contains(u'/')) {
        message = u"La dirección del servidor de aplicaciones \"%1\" no es válida: use http://host:puerto o "
                  u"host:puerto"_s.arg(text);
        return false;
    }
    return true;
}

namespace {

Variant FromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return Variant();
    case QJsonValue::Double: {
        const double numero = value.toDouble();
        if (numero == std::trunc(numero) && std::fabs(numero) <= 2147483647.0)
            return int(numero);
        return numero;
    }
    default:
        throw EConvertError(u"un arreglo de entrega no lleva objetos ni arreglos anidados"_s);
    }
}

} // namespace

Variant ParseEntry(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw EConvertError(
            u"el anexo no es JSON válido (%1, posición %2)"_s.arg(error.errorString()).arg(error.offset));
    if (!document.isArray())
        throw EConvertError(u"el anexo debe ser un arreglo JSON"_s);
    const QJsonArray arreglo = document.array();
    if (arreglo.size() < 9)
        throw EConvertError(u"el anexo tiene %1 elementos y necesita 9: tabla, empresa, identificación, "
                            u"programa, nombre del programa, GUID, tipo de documento, archivo, columna"_s.arg(
                                arreglo.size()));
    VariantArray valores;
    for (const QJsonValue &valor : arreglo)
        valores.append(FromJson(valor));
    return Variant(std::move(valores));
}

QList<Variant> ReadEntriesFile(const QString &fileName)
{
    QFile archivo(fileName);
    if (!archivo.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EInOutError(u"No se puede leer %1: %2"_s.arg(fileName, archivo.errorString()));
    QList<Variant> entradas;
    int numero = 0;
    while (!archivo.atEnd()) {
        ++numero;
        const QString linea = QString::fromUtf8(archivo.readLine()).trimmed();
        if (linea.isEmpty() || linea.startsWith(u'#'))
            continue;
        try {
            entradas.append(ParseEntry(linea));
        } catch (const Exception &e) {
            throw EConvertError(u"%1, línea %2: %3"_s.arg(fileName).arg(numero).arg(e.Message()));
        }
    }
    return entradas;
}

std::optional<TransferWindowOptions> ParseTransferWindowOptions(const QStringList &arguments,
                                                                QString &message, bool &help)
{
    TransferWindowOptions options;
    help = false;
    const QStringList conValor{u"--appserver"_s, u"--user"_s,     u"--password-file"_s,
                               u"--empresa"_s,   u"--docstore"_s, u"--mode"_s,
                               u"--entry"_s,     u"--entries"_s,  u"--screenshot"_s};
    try {
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString &opcion = arguments.at(i);
            if (opcion == u"--help" || opcion == u"-h") {
                help = true;
                message = TransferWindowUsage();
                return std::nullopt;
            }
            if (opcion == u"--run") {
                options.Run = true;
                continue;
            }
            if (opcion == u"--password") {
                message = u"La contraseña no se da en la línea de órdenes: use --password-file o escríbala "
                          u"cuando se pida."_s;
                return std::nullopt;
            }
            if (!conValor.contains(opcion)) {
                message = u"Opción desconocida: %1\n\n"_s.arg(opcion) + TransferWindowUsage();
                return std::nullopt;
            }
            if (i + 1 >= arguments.size()) {
                message = u"Falta el valor de %1"_s.arg(opcion);
                return std::nullopt;
            }
            const QString valor = arguments.at(++i);
            if (opcion == u"--appserver") {
                if (!ParseAppServerAddress(valor, options.AppServerHost, options.AppServerPort, message))
                    return std::nullopt;
            } else if (opcion == u"--user") {
                options.User = valor.trimmed();
            } else if (opcion == u"--password-file") {
                options.PasswordFile = valor;
            } else if (opcion == u"--empresa") {
                bool ok = false;
                options.Empresa = valor.toInt(&ok);
                if (!ok || options.Empresa < 0 || options.Empresa > 32767) {
                    message = u"La empresa \"%1\" no es un código válido (0 a 32767)"_s.arg(valor);
                    return std::nullopt;
                }
            } else if (opcion == u"--docstore") {
                options.DocStoreUrl = valor;
            } else if (opcion == u"--mode") {
                if (valor == u"masivo")
                    options.EsMasivo = true;
                else if (valor == u"individual")
                    options.EsMasivo = false;
                else {
                    message = u"El modo \"%1\" no existe: use masivo o individual"_s.arg(valor);
                    return std::nullopt;
                }
            } else if (opcion == u"--entry") {
                options.Entries.append(ParseEntry(valor));
            } else if (opcion == u"--entries") {
                options.Entries.append(ReadEntriesFile(valor));
            } else if (opcion == u"--screenshot") {
                options.Screenshot = valor;
            }
        }
    } catch (const Exception &e) {
        message = e.Message();
        return std::nullopt;
    }
    if (options.User.isEmpty()) {
        message = u"Falta --user: el usuario con el que se inicia la sesión"_s;
        return std::nullopt;
    }
    if (options.Entries.isEmpty()) {
        message = u"No hay anexos que transferir: dé al menos un --entry o un --entries con líneas"_s;
        return std::nullopt;
    }
    return options;
}

} // namespace kferrox::tools
