#pragma once
// lumo-host's run: leave the launch marker, load the module, hand it the session, embed the
// window it returns and forward the frame's sizes to it; unload it at the end. Every failure
// is told on standard error and, when someone is at the screen, through the UI seam.

#include "lumo/host/HostOptions.h"
#include "lumo/host/HostWindow.h"
#include "lumo/host/ModuleLibrary.h"
#include "ui/UiServices.h"

#include <QLibrary>
#include <QObject>

#include <memory>

namespace kferrox {

class LumoHost : public QObject {
    Q_OBJECT
public:
    enum ExitCode {
        Ok = 0,
        ModuleNotLoaded = 2,
        ModuleNotAModule = 3,
        ModuleLoadFailed = 4,
        MarkerFailed = 5,
        ScreenshotFailed = 6,
        ModuleReportedErrors = 7, // unattended: the module's errors went to standard error
        DialogLeftWaiting = 8,    // unattended: a dialog still waited for an answer at the end
    };

    LumoHost(HostOptions options, UiServices &ui);
    ~LumoHost() override;

    // Ok when the module's window is up; otherwise the user has been told and the code says why.
    int Start();
    // Unloads the module once; later calls do nothing.
    void Shutdown();
    // The code to end the process with after the event loop (a failed screenshot, errors of an
    // unattended run).
    int ExitCodeAfterRun() const;
    // The run already ended (the planned end, or the module asked to end) while the start-up
    // was still running: there is no event loop left to run.
    bool QuitRequested() const { return FQuitRequested; }
    // Errors the module reported through libLumoError.so in this process.
    int ModuleErrors() const;

    HostWindow *Window() const { return FWindow.get(); }
    const ModuleLibrary &Module() const { return FModule; }

    // Where the host's support libraries are looked for first: the module's folder.
    QString SupportLibraryPath(const QString &baseName) const;

private:
    bool LeaveMarker();
    void RunUnattended();
    void Quit(int code);
    int Fail(int code, const QString &text);
    void ScheduleQuit();
    static void OnTerminateRequested(void *context);

    HostOptions FOptions;
    UiServices &FUi;
    ModuleLibrary FModule;
    std::unique_ptr<HostWindow> FWindow;
    QLibrary FErrorLibrary;
    bool FLoaded = false;
    bool FQuitRequested = false;
    int FExitCode = Ok;
};

} // namespace kferrox
