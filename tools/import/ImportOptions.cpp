/*
 * Declares the options of the import and turns their values into one ImportOptions.
 * AddImportOptions has to run on the command line before it is parsed, and ReadImportOptions
 * after. Wrong or missing values end in Refuse, which raises, so a returned ImportOptions has
 * passed the checks here. Whether the company has the program or the type is left to the import
 * session, which can ask the server.
 */
#include "tools/import/ImportOptions.h"

#include "tools/transfer-window/TransferWindowOptions.h"

#include <QFileInfo>

#include <limits>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

void AddImportOptions(cli::CommandLine &commandLine)
{
    commandLine.AddOptions({
        {u"appserver"_s, u"El servidor de aplicaciones, host:puerto o http://host:puerto."_s,
         u"HOST:PUERTO"_s},
        {u"user"_s, u"El usuario con el que se inicia la sesión."_s, u"USUARIO"_s},
        {u"password-file"_s, u"Archivo cuya primera línea es la contraseña del usuario."_s, u"ARCHIVO"_s},
        {u"password"_s, u"No se admite: la contraseña va en --password-file."_s, u"CLAVE"_s},
        {u"empresa"_s, u"El código de la empresa."_s, u"N"_s},
        {u"programa"_s, u"El código del programa en las definiciones del árbol de la empresa."_s,
         u"CODIGO"_s},
        {u"tipo"_s,
         u"Carga de ese tipo de documento (ID(#)_ANEXO.*); sin él, por programa "
         u"(ID(#)_TIPO(#)_ANEXO.*)."_s,
         u"N"_s},
        {u"docstore"_s,
         u"La dirección del almacén de documentos; sin ella, la que la empresa tiene registrada."_s,
         u"URL"_s},
        {u"dry-run"_s, u"Solo la revisión previa: no se sube ni se registra nada."_s},
        {u"report"_s, u"Escribe un renglón por archivo en este CSV."_s, u"ARCHIVO.csv"_s},
        {u"json"_s, u"Al final, el resumen como un objeto JSON en la salida estándar."_s},
        {u"journal"_s,
         u"El diario de la ejecución, para reanudarla si se interrumpe; sin él, uno en "
         u"$XDG_STATE_HOME/kferrox según el servidor, la empresa, el programa y las carpetas."_s,
         u"ARCHIVO"_s},
        {u"rejected-dir"_s,
         u"Copia aquí cada archivo rechazado con un .motivo.txt al lado; los originales no se tocan."_s,
         u"CARPETA"_s},
        {u"watch"_s,
         u"Sigue vigilando las carpetas e importa cada archivo cuando termina de copiarse, hasta recibir "
         u"SIGTERM."_s},
        {u"jobs"_s, u"Cuántos archivos se suben a la vez (1 a 64; 8 si no se indica)."_s, u"N"_s},
    });
    // At least one path is required; the upper bound is the largest int, so in practice there is
    // no limit.
    commandLine.SetPositional(u"CARPETA..."_s, u"Carpetas (o archivos) que se importan."_s, 1,
                              std::numeric_limits<int>::max());
}

ImportOptions ReadImportOptions(const cli::CommandLine &commandLine)
{
    ImportOptions options;
    // The option is declared just to be refused here with a pointer to --password-file. It goes
    // first, so this message comes before that of a missing option.
    if (commandLine.IsSet(u"password"_s))
        cli::CommandLine::Refuse(
            u"La contraseña no se da en la línea de órdenes: escríbala en un archivo y use --password-file."_s);
    QString message;
    if (!ParseAppServerAddress(commandLine.Required(u"appserver"_s), options.AppServerHost,
                               options.AppServerPort, message))
        cli::CommandLine::Refuse(message);
    options.User = commandLine.Required(u"user"_s).trimmed();
    options.PasswordFile = commandLine.Required(u"password-file"_s);
    // The fallback 0 lies outside 1 to 32767 and never leaves this function: the IsSet check that
    // follows refuses a command without --empresa.
    options.Empresa = int(commandLine.Integer(u"empresa"_s, 1, 32767, 0));
    if (!commandLine.IsSet(u"empresa"_s))
        cli::CommandLine::Refuse(u"Falta --empresa: el código de la empresa"_s);
    options.Programa = commandLine.Required(u"programa"_s).trimmed();
    // Left without a value when the option is absent, because 0 is an accepted type and could not
    // also mean "by program".
    if (commandLine.IsSet(u"tipo"_s))
        options.Tipo = qint32(commandLine.Integer(u"tipo"_s, 0, 32767, 0));
    // Trimmed, so an address of blanks counts as none and the company's registered one is used.
    options.DocStoreUrl = commandLine.Value(u"docstore"_s).trimmed();
    options.DryRun = commandLine.IsSet(u"dry-run"_s);
    options.Report = commandLine.Value(u"report"_s);
    options.Json = commandLine.IsSet(u"json"_s);
    options.Journal = commandLine.Value(u"journal"_s);
    options.Jobs = int(commandLine.Integer(u"jobs"_s, 1, 64, 8));
    options.RejectedDir = commandLine.Value(u"rejected-dir"_s);
    options.Watch = commandLine.IsSet(u"watch"_s);
    options.Folders = commandLine.Positional();
    // A dry run leaves accepted files as "aceptado", and the watch takes that state as not handled
    // yet, so it would review the same files again in round after round.
    if (options.Watch && options.DryRun)
        cli::CommandLine::Refuse(u"--watch y --dry-run no van juntos: la vigilancia importa lo que llega."_s);
    // A plain run accepts single files too; only a watch insists on folders.
    if (options.Watch)
        for (const QString &carpeta : options.Folders)
            if (!QFileInfo(carpeta).isDir())
                cli::CommandLine::Refuse(u"--watch vigila carpetas: %1 no es una carpeta"_s.arg(carpeta));
    return options;
}

} // namespace kferrox::tools
