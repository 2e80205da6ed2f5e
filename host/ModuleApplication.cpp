/*
 * Turns a request to end the application into one call to the host, or to the fallback when no
 * host callback is set.
 */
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

} // namespace kferrox
