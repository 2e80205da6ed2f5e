#include "servers/docstore/ServerOptions.h"

#include <QHostAddress>

using namespace Qt::StringLiterals;

namespace kferrox {

QString ServerUsage()
{
    return u"Uso: kferrox-docstore --data CARPETA [--listen DIRECCION] [--port N] [--max-size TAMAÑO] "
           u"[--multipart]\n"
           u"  --data CARPETA      carpeta donde se guardan los archivos y su base de datos (obligatoria)\n"
           u"  --listen DIRECCION  dirección IP donde escucha (por omisión 127.0.0.1)\n"
           u"  --port N            puerto TCP (por omisión 8720)\n"
           u"  --max-size TAMAÑO   tamaño máximo de un archivo, en bytes o con K, M o G (por omisión 100M)\n"
           u"  --multipart         responde como paquetes MIME multipart/related\n"_s;
}

qint64 ParseSize(const QString &text)
{
    QString digits = text.trimmed().toUpper();
    qint64 factor = 1;
    if (digits.endsWith(u'K'))
        factor = 1024;
    else if (digits.endsWith(u'M'))
        factor = 1024 * 1024;
    else if (digits.endsWith(u'G'))
        factor = 1024ll * 1024 * 1024;
    if (factor != 1)
        digits.chop(1);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok || value < 0 || value > std::numeric_limits<qint64>::max() / factor)
        return -1;
    return value * factor;
}

std::optional<ServerOptions> ParseServerOptions(const QStringList &arguments, QString &message, bool &help)
{
    ServerOptions options;
    help = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--help" || argument == u"-h") {
            help = true;
            message = ServerUsage();
            return std::nullopt;
        }
        if (argument == u"--multipart") {
            options.Multipart = true;
            continue;
        }
        const bool takesValue = argument == u"--data" || argument == u"--listen" || argument == u"--port" ||
                                argument == u"--max-size";
        if (!takesValue) {
            message = u"Opción desconocida: %1"_s.arg(argument);
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            message = u"Falta el valor de %1"_s.arg(argument);
            return std::nullopt;
        }
        const QString value = arguments.at(++i);
        if (argument == u"--data") {
            options.DataDir = value;
        } else if (argument == u"--listen") {
            if (QHostAddress(value).isNull()) {
                message = u"--listen espera una dirección IP y recibió \"%1\""_s.arg(value);
                return std::nullopt;
            }
            options.Listen = value;
        } else if (argument == u"--port") {
            bool ok = false;
            options.Port = value.toInt(&ok);
            if (!ok || options.Port < 1 || options.Port > 65535) {
                message = u"--port espera un número entre 1 y 65535 y recibió \"%1\""_s.arg(value);
                return std::nullopt;
            }
        } else {
            options.MaxSize = ParseSize(value);
            if (options.MaxSize < 0) {
                message = u"--max-size espera un tamaño como 1048576, 512K, 100M o 2G y recibió \"%1\""_s.arg(
                    value);
                return std::nullopt;
            }
        }
    }
    if (options.DataDir.isEmpty()) {
        message = u"Indique con --data la carpeta donde se guardan los archivos"_s;
        return std::nullopt;
    }
    return options;
}

} // namespace kferrox
