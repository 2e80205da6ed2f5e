#include "tools/docstore-client/ClientCommand.h"

#include "docstore/MTOMDBStoreNativeObject.h"

#include <QFileInfo>

#include <limits>

using namespace Qt::StringLiterals;

namespace kferrox {

QString ClientUsage()
{
    return u"Uso:\n"
           u"  kferrox-docstore-client [--url URL] is-online\n"
           u"  kferrox-docstore-client [--url URL] upload --empresa N --tabla T --programa P --tipo N "
           u"[--guid G] "
           u"[--llave L] ARCHIVO\n"
           u"  kferrox-docstore-client [--url URL] list --empresa N --guid G\n"
           u"  kferrox-docstore-client [--url URL] get --empresa N --key N --current N [--out ARCHIVO]\n"
           u"Sin --url se usa %1\n"_s.arg(TMTOMDBStoreNativeObject::DefaultURL());
}

namespace {

bool ParseInt(const QString &text, qint32 &value)
{
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok);
    if (!ok || number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
        return false;
    value = qint32(number);
    return true;
}

// One line per value: line breaks inside a text would break the two-line format.
QString OneLine(QString text)
{
    return text.replace(u"\r\n"_s, u" "_s).replace(u'\r', u' ').replace(u'\n', u' ');
}

void Print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

int PrintOutcome(FILE *out, int code, const QString &text)
{
    Print(out, u"CODIGO_SALIDA=%1\nDESCRIPCION_SALIDA=%2\n"_s.arg(code).arg(OneLine(text)));
    std::fflush(out);
    return code == 0 ? 0 : 1;
}

} // namespace

std::optional<ClientCommand> ParseClientCommand(const QStringList &arguments, QString &error)
{
    ClientCommand command;
    qsizetype i = 0;
    if (i < arguments.size() && arguments.at(i) == u"--url") {
        if (i + 1 >= arguments.size()) {
            error = u"Falta el valor de --url"_s;
            return std::nullopt;
        }
        command.Url = arguments.at(i + 1);
        i += 2;
    }
    if (i >= arguments.size()) {
        error = u"Falta el comando"_s;
        return std::nullopt;
    }
    const QString name = arguments.at(i++);
    QStringList allowed;
    QStringList required;
    if (name == u"is-online") {
        command.Command = ClientCommand::Kind::IsOnline;
    } else if (name == u"upload") {
        command.Command = ClientCommand::Kind::Upload;
        required = {u"--empresa"_s, u"--tabla"_s, u"--programa"_s, u"--tipo"_s};
        allowed = required + QStringList{u"--guid"_s, u"--llave"_s};
    } else if (name == u"list") {
        command.Command = ClientCommand::Kind::List;
        required = allowed = {u"--empresa"_s, u"--guid"_s};
    } else if (name == u"get") {
        command.Command = ClientCommand::Kind::Get;
        required = {u"--empresa"_s, u"--key"_s, u"--current"_s};
        allowed = required + QStringList{u"--out"_s};
    } else {
        error = u"Comando desconocido: %1"_s.arg(name);
        return std::nullopt;
    }

    QStringList seen;
    QStringList positional;
    for (; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!argument.startsWith(u"--")) {
            positional.append(argument);
            continue;
        }
        if (!allowed.contains(argument)) {
            error = u"La opción %1 no corresponde al comando %2"_s.arg(argument, name);
            return std::nullopt;
        }
        if (i + 1 >= arguments.size()) {
            error = u"Falta el valor de %1"_s.arg(argument);
            return std::nullopt;
        }
        const QString value = arguments.at(++i);
        seen.append(argument);
        bool ok = true;
        if (argument == u"--empresa")
            ok = ParseInt(value, command.Empresa);
        else if (argument == u"--tipo")
            ok = ParseInt(value, command.Tipo);
        else if (argument == u"--key")
            ok = ParseInt(value, command.Key);
        else if (argument == u"--current")
            ok = ParseInt(value, command.Current);
        else if (argument == u"--tabla")
            command.Tabla = value;
        else if (argument == u"--programa")
            command.Programa = value;
        else if (argument == u"--guid")
            command.Guid = value;
        else if (argument == u"--llave")
            command.Llave = value;
        else if (argument == u"--out")
            command.Out = value;
        if (!ok) {
            error = u"%1 espera un número entero de 32 bits y recibió \"%2\""_s.arg(argument, value);
            return std::nullopt;
        }
    }
    for (const QString &option : required) {
        if (!seen.contains(option)) {
            error = u"El comando %1 necesita %2"_s.arg(name, option);
            return std::nullopt;
        }
    }
    const int expectedFiles = command.Command == ClientCommand::Kind::Upload ? 1 : 0;
    if (positional.size() != expectedFiles) {
        error = expectedFiles ? u"Indique el archivo que desea subir"_s
                              : u"Argumento de más: %1"_s.arg(positional.value(0));
        return std::nullopt;
    }
    if (expectedFiles)
        command.File = positional.first();
    return command;
}

int RunClientCommand(const ClientCommand &command, FILE *out, FILE *err)
{
    TMTOMDBStoreNativeObject client;
    client.SetURL(command.Url);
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
