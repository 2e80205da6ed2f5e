#include "tools/docstore-client/ClientCommand.h"

#include "core/CommandLine.h"
#include "docstore/MTOMDBStoreNativeObject.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

// One line per value: line breaks inside a text would break the two-line format.
QString OneLine(QString text)
{
    // The pair has to be replaced first: "a\r\nb" becomes "a b", whereas replacing the single
    // characters first would leave two spaces.
    return text.replace(u"\r\n"_s, u" "_s).replace(u'\r', u' ').replace(u'\n', u' ');
}

void Print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// Returns the process exit code, so callers can print and return in one statement. Any code other
// than 0, including the -1 used for local failures, becomes 1.
int PrintOutcome(FILE *out, int code, const QString &text)
{
    // The text is inserted last, so a "%1" inside a store message is printed as it is and not
    // taken for a placeholder.
    Print(out, u"CODIGO_SALIDA=%1\nDESCRIPCION_SALIDA=%2\n"_s.arg(code).arg(OneLine(text)));
    std::fflush(out);
    return code == 0 ? 0 : 1;
}

// The ticket of --ticket-file, or of the variable. A ticket is a credential: a file others may
// read or write is refused, and neither the ticket nor a line of its file is ever printed.
// Raises Exception naming the file when it cannot be used.
QString TicketOf(const ClientCommand &command)
{
    if (command.TicketFile.isEmpty())
        return qEnvironmentVariable(kTicketVariable).trimmed();
    const QString &name = command.TicketFile;
    struct stat info {};
    if (::stat(QFile::encodeName(name).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Exception(u"--ticket-file: %1 no es un archivo que se pueda leer"_s.arg(name));
    if (info.st_mode & (S_IROTH | S_IWOTH))
        throw Exception(u"--ticket-file: cualquier usuario del equipo puede leer o cambiar %1; déjelo solo "
                        u"para su cuenta (chmod 600)"_s.arg(name));
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(u"--ticket-file: no se puede leer %1: %2"_s.arg(name, file.errorString()));
    // A ticket is well under a kilobyte; the rest of a longer line is not a ticket.
    const QString ticket = QString::fromUtf8(file.readLine(4096)).trimmed();
    if (ticket.isEmpty())
        throw Exception(u"--ticket-file: %1 no trae un tiquete en su primera línea"_s.arg(name));
    return ticket;
}

} // namespace

void AddClientOptions(cli::CommandLine &commandLine)
{
    commandLine.AddOptions({
        {u"url"_s, u"Dirección del almacén (por omisión %1)."_s.arg(TMTOMDBStoreNativeObject::DefaultURL()),
         u"url"_s},
        {u"empresa"_s, u"Código de la empresa (entero de 32 bits)."_s, u"n"_s},
        {u"tabla"_s, u"upload: tabla a la que pertenece el anexo."_s, u"tabla"_s},
        {u"programa"_s, u"upload: código del programa."_s, u"programa"_s},
        {u"tipo"_s, u"upload: tipo de documento (entero de 32 bits)."_s, u"n"_s},
        {u"guid"_s, u"upload: GUID ya registrado para el anexo; list: el anexo que se lista."_s, u"guid"_s},
        {u"llave"_s, u"upload: llave del registro."_s, u"llave"_s},
        {u"key"_s, u"get: número del anexo (KEY), 0 o más."_s, u"n"_s},
        {u"current"_s, u"get: número del archivo dentro del anexo (CURRENT), 0 o más; 0 es el último."_s,
         u"n"_s},
        {u"out"_s, u"get: archivo donde se guarda (si no, los bytes van a la salida estándar)."_s,
         u"archivo"_s},
        {u"ticket-file"_s,
         u"Archivo (solo legible por su cuenta) cuya primera línea es el tiquete del servidor de "
         u"aplicaciones para la empresa, que exige un almacén iniciado con --require-ticket. Sin esta "
         u"opción se toma de la variable %1; sin ninguna, no se envía tiquete."_s.arg(
             QLatin1StringView(kTicketVariable)),
         u"archivo"_s},
    });
    commandLine.SetPositional(u"COMANDO [ARCHIVO]"_s,
                              u"is-online, upload (con el ARCHIVO que se sube), list o get. Cada comando "
                              u"escribe CODIGO_SALIDA= y DESCRIPCION_SALIDA= y termina con 0 cuando el "
                              u"almacén respondió 0."_s,
                              1, 2);
    commandLine.AddUsage(u"[--url URL] is-online"_s);
    commandLine.AddUsage(
        u"[--url URL] [--ticket-file ARCHIVO] upload --empresa N --tabla T --programa P --tipo N [--guid G] [--llave L] ARCHIVO"_s);
    commandLine.AddUsage(u"[--url URL] [--ticket-file ARCHIVO] list --empresa N --guid G"_s);
    commandLine.AddUsage(
        u"[--url URL] [--ticket-file ARCHIVO] get --empresa N --key N --current N [--out ARCHIVO]"_s);
}

ClientCommand ReadClientCommand(const cli::CommandLine &commandLine)
{
    ClientCommand command;
    const QStringList positional = commandLine.Positional();
    const QString name = positional.constFirst();
    QStringList allowed;
    QStringList required;
    if (name == u"is-online") {
        command.Command = ClientCommand::Kind::IsOnline;
    } else if (name == u"upload") {
        command.Command = ClientCommand::Kind::Upload;
        required = {u"empresa"_s, u"tabla"_s, u"programa"_s, u"tipo"_s};
        allowed = required + QStringList{u"guid"_s, u"llave"_s};
    } else if (name == u"list") {
        command.Command = ClientCommand::Kind::List;
        required = allowed = {u"empresa"_s, u"guid"_s};
    } else if (name == u"get") {
        command.Command = ClientCommand::Kind::Get;
        required = {u"empresa"_s, u"key"_s, u"current"_s};
        allowed = required + QStringList{u"out"_s};
    } else {
        cli::CommandLine::Refuse(u"Comando desconocido: %1 (use is-online, upload, list o get)"_s.arg(name));
    }
    allowed += QStringList{u"url"_s, u"ticket-file"_s};
    for (const QString &option : commandLine.Parser().optionNames())
        if (!allowed.contains(option))
            cli::CommandLine::Refuse(u"La opción --%1 no corresponde al comando %2"_s.arg(option, name));
    for (const QString &option : required)
        if (!commandLine.IsSet(option))
            cli::CommandLine::Refuse(u"El comando %1 necesita --%2"_s.arg(name, option));

    const bool upload = command.Command == ClientCommand::Kind::Upload;
    if (upload && positional.size() < 2)
        cli::CommandLine::Refuse(u"Indique el archivo que desea subir"_s);
    if (!upload && positional.size() > 1)
        cli::CommandLine::Refuse(u"Argumento de más: %1"_s.arg(positional.at(1)));
    if (upload)
        command.File = positional.at(1);

    constexpr qint64 kMin = std::numeric_limits<qint32>::min();
    constexpr qint64 kMax = std::numeric_limits<qint32>::max();
    command.Url = commandLine.Value(u"url"_s);
    // EMPRESA and TIPO travel as signed integers; KEY numbers attachments and CURRENT travels
    // unsigned, so a negative one would reach the store as a huge number.
    command.Empresa = qint32(commandLine.Integer(u"empresa"_s, kMin, kMax, 0));
    command.Tipo = qint32(commandLine.Integer(u"tipo"_s, kMin, kMax, 0));
    command.Key = qint32(commandLine.Integer(u"key"_s, 0, kMax, 0));
    command.Current = qint32(commandLine.Integer(u"current"_s, 0, kMax, 0));
    command.Tabla = commandLine.Value(u"tabla"_s);
    command.Programa = commandLine.Value(u"programa"_s);
    command.Guid = commandLine.Value(u"guid"_s);
    command.Llave = commandLine.Value(u"llave"_s);
    command.Out = commandLine.Value(u"out"_s);
    command.TicketFile = commandLine.Value(u"ticket-file"_s);
    if (commandLine.IsSet(u"ticket-file"_s) && command.TicketFile.isEmpty())
        cli::CommandLine::Refuse(u"--ticket-file: falta el nombre del archivo"_s);
    return command;
}

int RunClientCommand(const ClientCommand &command, FILE *out, FILE *err)
{
    TMTOMDBStoreNativeObject client;
    client.SetURL(command.Url);
    try {
        client.SetTICKET(TicketOf(command));
    } catch (const Exception &error) {
        // As get tells its errors when its bytes go to standard output.
        const bool bytesOut = command.Command == ClientCommand::Kind::Get && command.Out.isEmpty();
        return PrintOutcome(bytesOut ? err : out, -1, error.Message());
    }
    try {
        switch (command.Command) {
        case ClientCommand::Kind::IsOnline:
            client.IsServiceOnline();
            break;
        case ClientCommand::Kind::Upload: {
            QByteArray bytes;
            try {
                bytes = client.FileToByteArray(command.File);
            } catch (const Exception &error) {
                return PrintOutcome(out, -1, u"No se pudo leer %1: %2"_s.arg(command.File, error.Message()));
            }
            MTOMHeaders::T_KEY_ATACHINFO &data = *client.DATA();
            data.SetEMPRESA(command.Empresa);
            data.SetTABLA(command.Tabla);
            data.SetPROGRAMA(command.Programa);
            data.SetLLAVE(command.Llave);
            data.SetARCHIVO(QFileInfo(command.File).fileName());
            data.SetTIPO(command.Tipo);
            data.SetGUID(command.Guid);
            client.LoadFileOnNativeStorage(bytes);
            break;
        }
        case ClientCommand::Kind::List:
            client.KEY()->SetEMPRESA(command.Empresa);
            client.KEY()->SetGUID(command.Guid);
            client.ViewListOfAttachments();
            break;
        case ClientCommand::Kind::Get: {
            client.INFO()->SetEMPRESA(command.Empresa);
            client.INFO()->SetKEY(command.Key);
            client.INFO()->SetCURRENT(command.Current);
            const QByteArray bytes = client.GetFileFromNativeStorage();
            const QString error = client.ErrorGetFile();
            if (command.Out.isEmpty()) {
                if (!error.isEmpty())
                    return PrintOutcome(err, -1, error);
                std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
                std::fflush(out);
                return 0;
            }
            if (!error.isEmpty())
                return PrintOutcome(out, -1, error);
            try {
                client.ByteArrayToFile(bytes, command.Out);
            } catch (const Exception &writeError) {
                return PrintOutcome(out, -1,
                                    u"No se pudo escribir %1: %2"_s.arg(command.Out, writeError.Message()));
            }
            return PrintOutcome(out, 0, u"%1 bytes guardados en %2"_s.arg(bytes.size()).arg(command.Out));
        }
        }
    } catch (const std::exception &) {
        // A response without its result element: the call did not complete.
        return PrintOutcome(out, -1, MessageOf(std::current_exception()));
    }
    return PrintOutcome(out, client.SALIDA()->CODIGO_SALIDA(), client.SALIDA()->DESCRIPCION_SALIDA());
}

} // namespace kferrox
