/*
 * Prepares text for a terminal or log and reads a secret without showing it. PrintLine normalises
 * line breaks through ForTerminal before writing, while SpanishSystemErrors is a separate step
 * that callers apply beforehand when the text may carry system errors. ReadSecretLine changes the
 * terminal's echo setting for the length of one read and then puts the saved settings back.
 */
#include "core/Console.h"

#include <QList>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

#include <termios.h>
#include <unistd.h>

namespace kferrox {

using namespace Qt::StringLiterals;

QString ForTerminal(const QString &text)
{
    QString out = text;
    // The pair goes first; the other way round, "a\r\nb" would become two line breaks.
    out.replace(u"\r\n"_s, u"\n"_s);
    out.replace(u'\r', u'\n');
    return out;
}

QString SpanishSystemErrors(const QString &text)
{
    // The errors a file, a folder or a socket of these programs can meet.
    static const QList<std::pair<int, QString>> spanish = {
        {ENOENT, u"No existe el archivo o la carpeta"_s},
        {EACCES, u"Permiso denegado"_s},
        {EPERM, u"Operación no permitida"_s},
        {EEXIST, u"El archivo ya existe"_s},
        {EISDIR, u"Es una carpeta"_s},
        {ENOTDIR, u"No es una carpeta"_s},
        {ENOSPC, u"No queda espacio en el dispositivo"_s},
        {EROFS, u"Sistema de archivos de solo lectura"_s},
        {EMFILE, u"Demasiados archivos abiertos"_s},
        {ENOTEMPTY, u"La carpeta no está vacía"_s},
        {EIO, u"Error de entrada/salida"_s},
        {EADDRINUSE, u"La dirección ya está en uso"_s},
        {EADDRNOTAVAIL, u"No se puede asignar la dirección pedida"_s},
        {ECONNREFUSED, u"Conexión rehusada"_s},
        {ETIMEDOUT, u"Se agotó el tiempo de conexión"_s},
        {EHOSTUNREACH, u"No hay ruta hasta el equipo"_s},
    };
    QString out = text;
    for (const auto &[code, translation] : spanish) {
        // The text to look for is asked of strerror at run time, so it follows the process's
        // locale. It is replaced wherever it appears, so a file name or prefix around it survives.
        const QString english = QString::fromLocal8Bit(std::strerror(code));
        if (out.contains(english))
            out.replace(english, translation);
    }
    // Qt's and the dynamic loader's own words around them.
    out.replace(u"Cannot load library "_s, u"No se puede cargar la biblioteca "_s);
    out.replace(u"cannot open shared object file"_s, u"no se puede abrir la biblioteca compartida"_s);
    out.replace(u"Unknown error"_s, u"Error desconocido"_s);
    return out;
}

void PrintLine(FILE *stream, const QString &text)
{
    // The line break joins the text before encoding, so the whole line goes out in a single write.
    const QByteArray bytes = (ForTerminal(text) + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

std::optional<QString> ReadSecretLine(const QString &prompt)
{
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        // The prompt goes to standard error, so redirected standard output does not receive it.
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only echo is turned off; line editing such as backspace keeps working.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool read = bool(std::getline(std::cin, line));
    if (terminal) {
        // Runs before the end-of-input check, so echo comes back on both paths. The line break
        // stands in for the user's Enter, which was not echoed.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputc('\n', stderr);
    }
    if (!read)
        return std::nullopt;
    // Input with CR LF endings leaves a CR that would otherwise become part of the secret. An
    // empty line is returned as an empty string, distinct from ended input.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromUtf8(line.c_str());
}

} // namespace kferrox
