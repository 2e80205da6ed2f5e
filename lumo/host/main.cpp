// lumo-host: the host shell. Loads a module, hands it the session and embeds its window.

#include "lumo/host/HostOptions.h"
#include "lumo/host/LumoHost.h"
#include "ui/DesktopUi.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

using namespace kferrox;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumo-host"));
    DesktopUi ui;

    HostCommandLine commandLine;
    const QString defaultModule =
        QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("libkferrox.so"));
    switch (commandLine.Parse(QApplication::arguments(), defaultModule)) {
    case HostCommandLine::Outcome::ShowHelp:
        std::fputs(qUtf8Printable(commandLine.HelpText()), stdout);
        return LumoHost::Ok;
    case HostCommandLine::Outcome::Error:
        std::fprintf(stderr, "lumo-host: %s\n\n%s", qUtf8Printable(commandLine.ErrorText()),
                     qUtf8Printable(commandLine.HelpText()));
        ui.MessageDlg(commandLine.ErrorText() + QStringLiteral("\nConsulte lumo-host --help."),
                      MsgDlgType::Error, mbOK, QStringLiteral("ZelnoR HCM"));
        return LumoHost::BadArguments;
    case HostCommandLine::Outcome::Run:
        break;
    }

    LumoHost host(commandLine.Options(), ui);
    if (const int failure = host.Start())
        return failure;
    ui.SetParentWidget(host.Window());
    const int result = QApplication::exec();
    // The module's windows go while the application still exists.
    ui.SetParentWidget(nullptr);
    host.Shutdown();
    return result != 0 ? result : host.ExitCodeAfterRun();
}
