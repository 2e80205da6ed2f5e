#pragma once
// The module's stand-in for the platform's application object: its title and the request
// to end the application. A plug-in does not own the process, so ending is a request to the
// host (the callback it registered through LumoSetTerminateCallback), never an exit.

#include "host/LumoAbi.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace kferrox {

class ModuleApplication {
public:
    const QString &Title() const { return FTitle; }
    void SetTitle(const QString &value) { FTitle = value; }

    // Asks the host once to end the application. Without a host callback the fallback runs
    // instead (the module then disables its window, so a refused session cannot go on).
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // A new load starts a new application run.
    void ResetTerminated() { FTerminated = false; }

    void SetHostTerminate(LumoTerminateCallback callback, void *context);

    // The application's data modules, as the platform's application owns them: the process
    // window's language step translates every one. A module that is destroyed drops out.
    void AddDataModule(QObject *module);
    QList<QObject *> DataModules() const;
    void SetFallbackTerminate(std::function<void()> fallback) { FFallback = std::move(fallback); }

private:
    QString FTitle;
    bool FTerminated = false;
    LumoTerminateCallback FHostCallback = nullptr;
    void *FHostContext = nullptr;
    std::function<void()> FFallback;
    QList<QPointer<QObject>> FDataModules;
};

} // namespace kferrox
