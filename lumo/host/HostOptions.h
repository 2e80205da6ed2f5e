#pragma once
// What lumo-host is told to do: the nine session values for the module's load call (from
// flags and/or a session file; flags win), which module to load, the launch marker to leave
// and the demo switches.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace kferrox {

struct HostOptions {
    // In the order of the load call: index 0 is argument 1.
    std::array<QString, 9> Session;
    QString ModulePath;
    std::optional<QString> Marker;
    QString ScreenshotFile;
    int QuitAfterMs = -1; // < 0: run until the user closes the window
    // False when nobody may be waiting at the screen (offscreen, --quit-after): failures are
    // then told on standard error only, never in a dialog that would block the run.
    bool Interactive = true;
};

class HostCommandLine {
public:
    enum class Outcome { Run, ShowHelp, ShowVersion, Error };

    // The flag (and session-file key) of each load argument, in load order.
    static const std::array<QString, 9> &SessionKeys();

    // arguments includes the program name, as QCoreApplication::arguments() gives it.
    // defaultModule is used when --module is absent.
    Outcome Parse(const QStringList &arguments, const QString &defaultModule);

    const HostOptions &Options() const { return FOptions; }
    const QString &ErrorText() const { return FError; }
    const QString &HelpText() const { return FHelp; }
    const QString &VersionText() const { return FVersion; }

private:
    bool ReadSessionFile(const QString &path, std::array<std::optional<QString>, 9> &values);

    HostOptions FOptions;
    QString FError;
    QString FHelp;
    QString FVersion;
};

} // namespace kferrox
