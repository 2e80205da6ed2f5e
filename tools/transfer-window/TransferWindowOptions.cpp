/*
 * Turns the command line into a TransferWindowOptions that is ready to use.
 * AddTransferWindowOptions declares the options, and after parsing ReadTransferWindowOptions reads
 * them back under the same names, so a renamed option must change in both. Addresses go through
 * ParseAppServerAddress. Entries from --entry and from files both end in ParseEntry, which makes
 * one Variant array from one JSON array. Problems end the reading at once, either as a usage
 * refusal or as an exception.
 */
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
    // "srv:9000" gives host "srv" and port 9000, while "srv" alone keeps 8710. "srv:" is refused
    // because the empty text after the colon is not a number.
    const qsizetype dosPuntos = resto.lastIndexOf(u':');
    host = dosPuntos < 0 ? resto : resto.left(dosPuntos);
    port = 8710;
    if (dosPuntos >= 0) {
        bool ok = false;
        // Read as a wide integer first, so that 70000 is refused here instead of wrapping when it
        // is narrowed to quint16.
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

// Converts one element of an entry. Null becomes an unassigned Variant, which is different from an
// empty string.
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
        // JSON has a single number type, so whole numbers are turned back into int when they fit:
        // 1020304050 becomes an int, while 3000000000 and 1.5 stay double. The limit is tested
        // before the cast because converting a double out of range is undefined behaviour.
        if (numero == std::trunc(numero) && std::fabs(numero) <= 2147483647.0)
            return int(numero);
        return numero;
    }
    default:
        throw EConvertError(u"un arreglo de entrega no lleva objetos ni arreglos anidados"_s);
    }
}

} // namespace

// Checks the shape only: valid JSON, an array, at least 9 elements and none of them nested. The
// type and meaning of each position are not checked, and elements after the ninth are passed on as
// they are.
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

// The first bad line ends the read with an exception, so the caller gets all the entries of the
// file or none.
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
            // Raised again with the file and line in front, since ParseEntry only knows the text
            // it was given.
            throw EConvertError(u"%1, línea %2: %3"_s.arg(fileName).arg(numero).arg(e.Message()));
        }
    }
    return entradas;
}

void AddTransferWindowOptions(cli::CommandLine &commandLine)
{
    commandLine.AddOptions({
        {u"appserver"_s,
         u"Servidor de aplicaciones: http://host:puerto o host:puerto (por omisión 127.0.0.1:8710)."_s,
         u"direccion"_s},
        {u"user"_s, u"Usuario con el que se inicia la sesión (obligatorio)."_s, u"usuario"_s},
        {u"password-file"_s,
         u"Archivo cuya primera línea es la contraseña; sin él se pide en la terminal (o se lee una "
         u"línea de la entrada estándar)."_s,
         u"archivo"_s},
        {u"empresa"_s, u"Código de la empresa, de 0 a 32767 (por omisión 1)."_s, u"n"_s},
        {u"docstore"_s, u"Dirección del almacén de documentos (por omisión la de la empresa en GN_WEBSE)."_s,
         u"url"_s},
        {u"mode"_s, u"Modo de la transferencia: masivo o individual (por omisión masivo)."_s, u"modo"_s},
        {u"entry"_s,
         u"Un anexo: el arreglo de entrega en JSON (tabla, empresa, identificación, programa, nombre del "
         u"programa, GUID, tipo de documento, archivo, columna), por ejemplo "
         u"'[\"BI_EMPDO\",1,1020304050,\"BIEMPDO\",\"\",\"\",3,\"/ruta/a.pdf\",\"COD_EMPL\"]'; "
         u"se puede repetir."_s,
         u"json"_s},
        {u"entries"_s,
         u"Un arreglo de entrega por línea; se omiten las líneas vacías y las que empiezan por #."_s,
         u"archivo"_s},
        {u"run"_s, u"Pulsa \"Transferencia\" al abrir la ventana, escribe cada línea del log en la salida "
                   u"estándar y termina al acabar (código 1 si algún anexo falló)."_s},
        {u"screenshot"_s, u"Guarda una imagen de la ventana (tras la transferencia con --run) y la cierra."_s,
         u"archivo"_s},
    });
    // Refused with its own reason instead of "unknown option": a password on the command line
    // would be seen by every user of the machine.
    QCommandLineOption password(u"password"_s, QString(), u"clave"_s);
    // Hidden from the help because the option exists only to be refused when the options are read.
    password.setFlags(QCommandLineOption::HiddenFromHelp);
    commandLine.AddOption(password);
}

TransferWindowOptions ReadTransferWindowOptions(const cli::CommandLine &commandLine)
{
    TransferWindowOptions options;
    // Tested before everything else, so this reason is the one shown even when other options are
    // wrong too.
    if (commandLine.IsSet(u"password"_s))
        cli::CommandLine::Refuse(
            u"La contraseña no se da en la línea de órdenes: use --password-file o escríbala cuando se pida."_s);
    if (commandLine.IsSet(u"appserver"_s)) {
        QString message;
        if (!ParseAppServerAddress(commandLine.Value(u"appserver"_s), options.AppServerHost,
                                   options.AppServerPort, message))
            cli::CommandLine::Refuse(message);
    }
    options.User = commandLine.Value(u"user"_s).trimmed();
    if (options.User.isEmpty())
        cli::CommandLine::Refuse(u"Falta --user: el usuario con el que se inicia la sesión"_s);
    options.PasswordFile = commandLine.Value(u"password-file"_s);
    options.Empresa = int(commandLine.Integer(u"empresa"_s, 0, 32767, 1));
    options.DocStoreUrl = commandLine.Value(u"docstore"_s);
    options.EsMasivo =
        commandLine.Choice(u"mode"_s, {u"masivo"_s, u"individual"_s}, u"masivo"_s) == u"masivo"_s;
    options.Run = commandLine.IsSet(u"run"_s);
    options.Screenshot = commandLine.Value(u"screenshot"_s);
    for (const QString &entry : commandLine.Values(u"entry"_s)) {
        try {
            // A bad --entry becomes a usage refusal that names the option. Errors from --entries
            // files are not caught here and keep their own type.
            options.Entries.append(ParseEntry(entry));
        } catch (const EConvertError &error) {
            cli::CommandLine::Refuse(u"--entry: "_s + error.Message());
        }
    }
    // Entries from files follow those of --entry, wherever the options stood on the command line.
    for (const QString &file : commandLine.Values(u"entries"_s))
        options.Entries.append(ReadEntriesFile(file));
    // Tested on the joined list, so a file holding only comments is refused unless another source
    // gave an entry.
    if (options.Entries.isEmpty())
        cli::CommandLine::Refuse(
            u"No hay anexos que transferir: dé al menos un --entry o un --entries con líneas"_s);
    return options;
}

} // namespace kferrox::tools
