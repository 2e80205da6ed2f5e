#include "host/ModuleApplication.h"

#include <QDebug>

namespace kferrox {

void ModuleApplication::Terminate()
{
    if (FTerminated)
        return;
    // Set before the calls below, so a callback that re-enters Terminate returns at once.
    FTerminated = true;
    if (FHostCallback) {
        FHostCallback(FHostContext);
        return;
    }
    qWarning("The host registered no termination callback; the module window is disabled instead.");
    if (FFallback)
        FFallback();
}

void ModuleApplication::SetHostTerminate(LumoTerminateCallback callback, void *context)
{
    FHostCallback = callback;
    FHostContext = callback ? context : nullptr;
}

void ModuleApplication::AddDataModule(QObject *module)
{
    if (module && !DataModules().contains(module))
        FDataModules.append(module);
}

QList<QObject *> ModuleApplication::DataModules() const
{
    QList<QObject *> modules;
    for (const QPointer<QObject> &module : FDataModules)
        if (module)
            modules.append(module.data());
    return modules;
}

} // namespace kferrox
