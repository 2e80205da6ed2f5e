#include "servers/docstore/ServerOptions.h"

#include "core/CommandLine.h"
#include "servers/common/HttpServing.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

constexpr quint16 kDefaultPort = 8720;

} // namespace

namespace {

struct Unit {
    char16_t Suffix;
    qint64 Factor;
};

// `text` as a whole number, optionally followed by one of `units` (any case); -1 when it is not
// one, or below `least`.
qint64 ParseScaled(const QString &text, std::initializer_list<Unit> units, qint64 plain, qint64 least)
{
    QString digits = text.trimmed().toLower();
    qint64 factor = plain;
    for (const Unit &unit : units)
        if (digits.endsWith(unit.Suffix)) {
            factor = unit.Factor;
            digits.chop(1);
            break;
        }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok || value < least || value > std::numeric_limits<qint64>::max() / factor)
        return -1;
    return value * factor;
}

} // namespace

qint64 ParseSize(const QString &text)
{
    return ParseScaled(text, {{u'k', 1024}, {u'm', 1024 * 1024}, {u'g', 1024ll * 1024 * 1024}}, 1, 0);
}

qint64 ParseDuration(const QString &text)
{
    return ParseScaled(text, {{u's', 1000}, {u'm', 60 * 1000}, {u'h', 3600 * 1000}, {u'd', 24 * 3600 * 1000}},
                       1000, 1);
}

namespace {

// The option's value read by `parse` into `value` when it is given; refused, saying what it expects,
// when it is not one.
void ReadScaled(const cli::CommandLine &commandLine, const QString &name, qint64 (*parse)(const QString &),
                const QString &expected, qint64 &value)
{
    if (!commandLine.IsSet(name))
        return;
    value = parse(commandLine.Value(name));
    if (value < 0)
        cli::CommandLine::Refuse(
            u"--%1 espera %2 y recibió «%3»"_s.arg(name, expected, commandLine.Value(name)));
}

void AddObjectStoreOptions(cli::CommandLine &commandLine)
{
    commandLine.AddOptions({
        {u"s3"_s,
         u"Guarda los archivos como objetos en este almacén S3 (http://equipo:puerto) y su índice en la base "
         u"PostgreSQL de --db, que comparten todos los procesos del almacén; va con --s3-bucket, "
         u"--s3-credentials y --db."_s,
         u"url"_s},
        {u"s3-bucket"_s, u"Con --s3: el bucket de los archivos (se crea si falta)."_s, u"nombre"_s},
        {u"s3-credentials"_s,
         u"Con --s3: archivo de credenciales al estilo de AWS (aws_access_key_id, aws_secret_access_key), "
         u"legible solo por su dueño."_s,
         u"archivo"_s},
        {u"db"_s,
         u"Con --s3: la base del índice, postgresql://usuario@equipo[:puerto]/base; la contraseña, en "
         u"PGPASSWORD o --db-password-file."_s,
         u"url"_s},
        {u"db-password-file"_s, u"Con --db: archivo cuya primera línea es la contraseña de PostgreSQL."_s,
         u"archivo"_s},
        {u"sweep-after"_s,
         u"Con --s3: cada cuánto, y tras cuánto, se retiran los objetos de subidas que no llegaron a "
         u"registrarse (90s, 15m, 1h, 2d; por omisión 1h)."_s,
         u"duración"_s},
    });
}

ObjectStoreOptions ReadObjectStoreOptions(const cli::CommandLine &commandLine)
{
    ObjectStoreOptions s3;
    s3.Endpoint = commandLine.Value(u"s3"_s).trimmed();
    s3.Bucket = commandLine.Value(u"s3-bucket"_s).trimmed();
    s3.CredentialsFile = commandLine.Value(u"s3-credentials"_s).trimmed();
    s3.Db = commandLine.Value(u"db"_s).trimmed();
    s3.DbPasswordFile = commandLine.Value(u"db-password-file"_s).trimmed();
    ReadScaled(commandLine, u"sweep-after"_s, &ParseDuration, u"una duración como 90s, 15m, 1h o 2d"_s,
               s3.SweepAfterMs);
    if (commandLine.IsSet(u"s3"_s) && s3.Endpoint.isEmpty())
        cli::CommandLine::Refuse(u"--s3: falta la dirección del almacén S3"_s);
    if (!s3.Enabled()) {
        for (const QString &name :
             {u"s3-bucket"_s, u"s3-credentials"_s, u"db"_s, u"db-password-file"_s, u"sweep-after"_s})
            if (commandLine.IsSet(name))
                cli::CommandLine::Refuse(u"--%1 solo va con --s3"_s.arg(name));
        return s3;
    }
    if (!s3.Endpoint.startsWith(u"http://"_s) && !s3.Endpoint.startsWith(u"https://"_s))
        cli::CommandLine::Refuse(u"--s3 espera la dirección del almacén S3 como http://equipo:puerto o "
                                 u"https://equipo:puerto y recibió «%1»"_s.arg(s3.Endpoint));
    QStringList missing;
    if (s3.Bucket.isEmpty())
        missing.append(u"--s3-bucket"_s);
    if (s3.CredentialsFile.isEmpty())
        missing.append(u"--s3-credentials"_s);
    if (s3.Db.isEmpty())
        missing.append(u"--db"_s);
    if (!missing.isEmpty())
        cli::CommandLine::Refuse(
            u"--s3 necesita también %1 (el bucket, las credenciales del almacén S3 y la base "
            u"PostgreSQL del índice)"_s.arg(missing.join(u", "_s)));
    return s3;
}

} // namespace

void AddServerOptions(cli::CommandLine &commandLine)
{
    commandLine.AddOption(
        {u"data"_s,
         u"Carpeta donde se guardan los archivos y su base de datos (obligatoria). Con --s3, "
         u"solo la de las subidas en curso."_s,
         u"carpeta"_s});
    servers::AddAddressOptions(commandLine, kDefaultPort);
    servers::AddTrustedProxyOption(commandLine);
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
        {u"migrate-to-s3"_s,
         u"Copia el almacén local de --data, detenido, al bucket de --s3 y su índice a la base de --db, con "
         u"sus GUID y KEY, comprueba cada archivo y termina; si se corta, vuelva a lanzarla: sigue donde "
         u"quedó. La carpeta local no cambia."_s},
    });
    AddObjectStoreOptions(commandLine);
}

ServerOptions ReadServerOptions(const cli::CommandLine &commandLine)
{
    ServerOptions options;
    options.DataDir = commandLine.Required(u"data"_s);
    const servers::ListenOptions listen = servers::ReadAddressOptions(commandLine, kDefaultPort);
    options.Listen = listen.host;
    options.Port = listen.port;
    options.Tls = listen.tls;
    options.TrustedProxies = servers::ReadTrustedProxies(commandLine);
    ReadScaled(commandLine, u"max-size"_s, &ParseSize, u"un tamaño como 1048576, 512K, 100M o 2G"_s,
               options.MaxSize);
    options.Multipart = commandLine.IsSet(u"multipart"_s);
    options.TicketKeyFile = commandLine.Value(u"require-ticket"_s).trimmed();
    if (commandLine.IsSet(u"require-ticket"_s) && options.TicketKeyFile.isEmpty())
        cli::CommandLine::Refuse(u"--require-ticket: falta el archivo de la clave"_s);
    options.BackupDir = commandLine.Value(u"backup"_s);
    options.RestoreDir = commandLine.Value(u"restore"_s);
    if (!options.BackupDir.isEmpty() && !options.RestoreDir.isEmpty())
        cli::CommandLine::Refuse(u"--backup y --restore no van juntas"_s);
    options.S3 = ReadObjectStoreOptions(commandLine);
    options.MigrateToS3 = commandLine.IsSet(u"migrate-to-s3"_s);
    if (options.MigrateToS3 && !options.S3.Enabled())
        cli::CommandLine::Refuse(
            u"--migrate-to-s3 necesita --s3, --s3-bucket, --s3-credentials y --db: adónde "
            u"se copia el almacén local de --data"_s);
    if (options.MigrateToS3 && !(options.BackupDir.isEmpty() && options.RestoreDir.isEmpty()))
        cli::CommandLine::Refuse(u"--migrate-to-s3 no va con --backup ni con --restore"_s);
    if (options.S3.Enabled() && !(options.BackupDir.isEmpty() && options.RestoreDir.isEmpty()))
        cli::CommandLine::Refuse(
            u"--backup y --restore son del almacén local: con --s3, copie el bucket y la "
            u"base PostgreSQL con las herramientas de Ceph y de PostgreSQL (véase "
            u"docs/operations.md)"_s);
    return options;
}

} // namespace kferrox
