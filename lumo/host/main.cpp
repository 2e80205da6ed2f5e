// lumo-host: the host shell. Loads a module, hands it the session and embeds its window.

#include "core/CommandLine.h"
#include "core/Console.h"
#include "lumo/host/HostOptions.h"
#include "lumo/host/LumoHost.h"
#include "ui/DesktopUi.h"
#include "ui/TraduccionQt.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

QString ExecutableDir()
{
    return QFileInfo(QFileInfo(u"/proc/self/exe"_s).canonicalFilePath()).absolutePath();
}

// Without X11 or Wayland (and no platform chosen) QApplication would abort the process.
bool DisplayReachable()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv)
{
    // The command line is read before the application exists: --help needs no display, and
    // QGuiApplication would take "--session FILE" as its own session-management option.
    HostCommandLine commandLine;
    const QString defaultModule = QDir(ExecutableDir()).filePath(u"libkferrox.so"_s);
    switch (commandLine.Parse(cli::ArgumentsOf(argc, argv), defaultModule)) {
    case HostCommandLine::Outcome::ShowHelp:
        std::fputs(qUtf8Printable(commandLine.HelpText()), stdout);
        return cli::ExitOk;
    case HostCommandLine::Outcome::ShowVersion:
        PrintLine(stdout, commandLine.VersionText());
        return cli::ExitOk;
    case HostCommandLine::Outcome::Error:
        cli::PrintError(u"lumo-host"_s, commandLine.ErrorText());
        return cli::ExitUsage;
    case HostCommandLine::Outcome::Run:
        break;
    }
    if (!DisplayReachable()) {
        cli::PrintError(u"lumo-host"_s, u"no hay pantalla: DISPLAY no está definida. Ejecútelo en el "
                                        u"escritorio, con xvfb-run o con QT_QPA_PLATFORM=offscreen."_s);
        return cli::ExitFailure;
    }

    // Qt's own options are not taken from the command line (they come from its environment
    // variables), so the application sees the program name only.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(u"lumo-host"_s);
    QApplication::setApplicationVersion(cli::Version());
    // Qt's own dialogs and buttons speak the module's language; the module switches it when
    // the user's language is another.
    InstalarTraduccionQt();
    HostOptions options = commandLine.Options();
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen"_s || platform == u"minimal"_s)
        options.Interactive = false;
    DesktopUi ui;

    LumoHost host(options, ui);
    if (host.Start() != LumoHost::Ok)
        return cli::ExitFailure;
    ui.SetParentWidget(host.Window());
    // A run that ended during the start-up has no loop left to run (exec would start anew).
    const int result = host.QuitRequested() ? 0 : QApplication::exec();
    // The module's windows go while the application still exists.
    ui.SetParentWidget(nullptr);
    host.Shutdown();
    return result != 0 || host.ExitCodeAfterRun() != LumoHost::Ok ? cli::ExitFailure : cli::ExitOk;
}
