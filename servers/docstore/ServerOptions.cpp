#include "servers/docstore/ServerOptions.h"

#include "core/CommandLine.h"
#include "servers/common/HttpServing.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

constexpr quint16 kDefaultPort = 8720;

} // namespace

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

void AddServerOptions(cli::CommandLine &commandLine)
{
    commandLine.AddOption({u"data"_s,
                           u"Carpeta donde se guardan los archivos y su base de datos (obligatoria)."_s,
                           u"carpeta"_s});
    servers::AddAddressOptions(commandLine, kDefaultPort);
    commandLine.AddOptions({
        {u"max-size"_s, u"Tamaño máximo de un archivo, en bytes o con K, M o G (por omisión 100M)."_s,
         u"tamaño"_s},
        {u"multipart"_s, u"Responde como paquetes MIME multipart/related."_s},
        {u"require-ticket"_s,
         u"Atiende una solicitud que nombra una empresa solo con un tiquete vigente de esa empresa, firmado "
         u"por el servidor de aplicaciones con la clave de este archivo (su --docstore-ticket-key)."_s,
         u"archivo"_s},
        {u"backup"_s,
         u"Copia los archivos y su base de datos a esta carpeta (nueva o vacía) y termina; puede hacerse "
         u"mientras el almacén atiende."_s,
         u"carpeta"_s},
        {u"restore"_s,
         u"Llena la carpeta de --data (nueva o vacía) con la copia de esta carpeta y termina."_s,
         u"carpeta"_s},
    });
}

ServerOptions ReadServerOptions(const cli::CommandLine &commandLine)
{
    ServerOptions options;
    options.DataDir = commandLine.Required(u"data"_s);
    const servers::ListenOptions listen = servers::ReadAddressOptions(commandLine, kDefaultPort);
    options.Listen = listen.host;
    options.Port = listen.port;
    options.Tls = listen.tls;
    if (commandLine.IsSet(u"max-size"_s)) {
        options.MaxSize = ParseSize(commandLine.Value(u"max-size"_s));
        if (options.MaxSize < 0)
            cli::CommandLine::Refuse(
                u"--max-size espera un tamaño como 1048576, 512K, 100M o 2G y recibió «%1»"_s.arg(
                    commandLine.Value(u"max-size"_s)));
    }
    options.Multipart = commandLine.IsSet(u"multipart"_s);
    options.TicketKeyFile = commandLine.Value(u"require-ticket"_s).trimmed();
    if (commandLine.IsSet(u"require-ticket"_s) && options.TicketKeyFile.isEmpty())
        cli::CommandLine::Refuse(u"--require-ticket: falta el archivo de la clave"_s);
    options.BackupDir = commandLine.Value(u"backup"_s);
    options.RestoreDir = commandLine.Value(u"restore"_s);
    if (!options.BackupDir.isEmpty() && !options.RestoreDir.isEmpty())
        cli::CommandLine::Refuse(u"--backup y --restore no van juntas"_s);
    return options;
}

} // namespace kferrox
