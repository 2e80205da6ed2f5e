#include "lumo/host/HostOptions.h"

#include "core/CommandLine.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTextStream>

#include <climits>

namespace kferrox {

using namespace Qt::StringLiterals;

const std::array<QString, 9> &HostCommandLine::SessionKeys()
{
    // A position here is the position in the load call, so reordering the entries would hand
    // values to the wrong argument.
    static const std::array<QString, 9> keys = {u"argumento1"_s,   u"protocolo"_s, u"dato-login1"_s,
                                                u"servidor"_s,     u"usuario"_s,   u"dato-login3"_s,
                                                u"empresa-tipo"_s, u"filtro"_s,    u"version-fecha"_s};
    return keys;
}

HostCommandLine::Outcome HostCommandLine::Parse(const QStringList &arguments, const QString &defaultModule)
{
    static const std::array<QString, 9> descriptions = {
        u"Argumento 1 de la carga (el módulo lo ignora)."_s,
        u"Protocolo de conexión: DCOM o el del puente local."_s,
        u"Dato 1 de inicio de sesión."_s,
        u"Equipo del servidor de aplicaciones."_s,
        u"Código del usuario."_s,
        u"Dato 3 de inicio de sesión."_s,
        u"Código de empresa seguido de la letra del tipo de usuario (C, D o A)."_s,
        u"Filtro del anfitrión."_s,
        u"Versión y fecha del cliente, separadas por \";\"."_s,
    };

    cli::CommandLine parser(u"lumo-host"_s,
                            u"Anfitrión Lumo: carga un módulo, le entrega la sesión y muestra su ventana. "
                            u"Sin pantalla (QT_QPA_PLATFORM=offscreen) o con --quit-after, los errores van "
                            u"a la salida de errores en lugar de a un diálogo."_s);
    std::array<QCommandLineOption, 9> sessionOptions = {
        QCommandLineOption(SessionKeys()[0], descriptions[0], u"texto"_s),
        QCommandLineOption(SessionKeys()[1], descriptions[1], u"texto"_s),
        QCommandLineOption(SessionKeys()[2], descriptions[2], u"texto"_s),
        QCommandLineOption(SessionKeys()[3], descriptions[3], u"equipo"_s),
        QCommandLineOption(SessionKeys()[4], descriptions[4], u"código"_s),
        QCommandLineOption(SessionKeys()[5], descriptions[5], u"texto"_s),
        QCommandLineOption(SessionKeys()[6], descriptions[6], u"texto"_s),
        QCommandLineOption(SessionKeys()[7], descriptions[7], u"texto"_s),
        QCommandLineOption(SessionKeys()[8], descriptions[8], u"versión;fecha"_s),
    };
    for (const QCommandLineOption &option : sessionOptions)
        parser.AddOption(option);
    const QCommandLineOption session(
        u"session"_s, u"Archivo INI con una sección [Session] y las mismas claves."_s, u"archivo"_s);
    const QCommandLineOption module(
        u"module"_s, u"Módulo a cargar (por omisión, libkferrox.so junto al anfitrión)."_s, u"ruta"_s);
    const QCommandLineOption marker(u"marker"_s, u"Deja esta marca de arranque antes de cargar el módulo."_s,
                                    u"texto"_s);
    const QCommandLineOption screenshot(u"screenshot"_s, u"Guarda una captura PNG de la ventana y termina."_s,
                                        u"archivo"_s);
    const QCommandLineOption quitAfter(u"quit-after"_s, u"Termina tras estos milisegundos."_s, u"ms"_s);
    parser.AddOptions({session, module, marker, screenshot, quitAfter});

    FHelp = parser.HelpText();
    FVersion = parser.VersionText();
    switch (parser.Parse(arguments)) {
    case cli::CommandLine::Result::Help:
        return Outcome::ShowHelp;
    case cli::CommandLine::Result::Version:
        return Outcome::ShowVersion;
    case cli::CommandLine::Result::UsageError:
        FError = parser.ErrorText();
        return Outcome::Error;
    case cli::CommandLine::Result::Run:
        break;
    }
    const QCommandLineParser &parsed = parser.Parser();

    std::array<std::optional<QString>, 9> fromFile;
    if (parsed.isSet(session) && !ReadSessionFile(parsed.value(session), fromFile))
        return Outcome::Error;
    for (size_t i = 0; i < sessionOptions.size(); ++i) {
        if (parsed.isSet(sessionOptions[i]))
            FOptions.Session[i] = parsed.value(sessionOptions[i]);
        else
            FOptions.Session[i] = fromFile[i].value_or(QString());
    }

    FOptions.ModulePath = parsed.isSet(module) ? parsed.value(module) : defaultModule;
    if (parsed.isSet(marker))
        FOptions.Marker = parsed.value(marker);
    FOptions.ScreenshotFile = parsed.value(screenshot);
    if (parsed.isSet(quitAfter)) {
        try {
            FOptions.QuitAfterMs = int(parser.Integer(quitAfter.names().constFirst(), 0, INT_MAX, -1));
        } catch (const cli::EUsageError &error) {
            FError = error.Message();
            return Outcome::Error;
        }
        FOptions.Interactive = false;
    } else if (!FOptions.ScreenshotFile.isEmpty()) {
        FOptions.QuitAfterMs = 1000;
        FOptions.Interactive = false;
    }
    return Outcome::Run;
}

// The session file is read by hand rather than through QSettings: filters carry double quotes
// and commas, which QSettings would take as its own syntax. Values run verbatim to the end of
// the line (surrounding blanks dropped); lines starting with ';' or '#' are comments.
bool HostCommandLine::ReadSessionFile(const QString &path, std::array<std::optional<QString>, 9> &values)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        FError = u"No se pudo abrir el archivo de sesión %1: %2"_s.arg(path, file.errorString());
        return false;
    }
    QTextStream in(&file);
    bool inSession = false;
    bool sawSession = false;
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Counted before blank lines and comments are skipped, so messages give the line's real
        // position in the file.
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Other sections are skipped unchecked, and a later [Session] is read as a
            // continuation of the first.
            inSession = line.compare(u"[Session]", Qt::CaseInsensitive) == 0;
            sawSession = sawSession || inSession;
            continue;
        }
        if (!inSession)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // -1 means no equals sign and 0 an empty key; both are refused.
        if (equals <= 0) {
            FError = u"%1, línea %2: se esperaba clave=valor."_s.arg(path).arg(lineNumber);
            return false;
        }
        // SessionKeys is in lower case, so Usuario and USUARIO both match usuario.
        const QString key = line.left(equals).trimmed().toLower();
        const auto &keys = SessionKeys();
        const auto found = std::find(keys.begin(), keys.end(), key);
        if (found == keys.end()) {
            FError = u"%1, línea %2: clave desconocida \"%3\"."_s.arg(path).arg(lineNumber).arg(key);
            return false;
        }
        // Only the first equals sign splits: filtro = A="1,2" stores A="1,2". A repeated key
        // overwrites the earlier value.
        values[size_t(found - keys.begin())] = line.mid(equals + 1).trimmed();
    }
    // A [Session] heading with nothing under it is accepted; the values then come from the flags
    // alone.
    if (!sawSession) {
        FError = u"El archivo de sesión %1 no tiene una sección [Session]."_s.arg(path);
        return false;
    }
    return true;
}

} // namespace kferrox
