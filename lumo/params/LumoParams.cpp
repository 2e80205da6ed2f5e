// libLumoParams.so: GetParams/SetParams over the per-user launch-marker store.

#include "host/LumoStrings.h"
#include "lumo/LaunchMarkerStore.h"
#include "lumo/LumoParamsAbi.h"

#include <QDebug>

using namespace kferrox;

LUMO_API void GetParams(LumoBStr *value)
{
    // With no place to put the result, the call ends before the store is opened.
    if (!value)
        return;
    try {
        const LaunchMarkerStore store;
        const QString marker = store.ReadParams();
        // A read error is only logged; whatever ReadParams returned still goes to the caller.
        if (!store.ErrorString().isEmpty())
            qWarning().noquote() << store.ErrorString();
        *value = lumo::AllocCounted(marker);
    } catch (...) {
        *value = lumo::AllocCounted(QStringView());
    }
}

LUMO_API void SetParams(const LumoWChar *value)
{
    // Exceptions end at this exported function; the caller gets no result, so failures show only
    // in the log.
    try {
        const LaunchMarkerStore store;
        if (!store.WriteParams(lumo::FromWide(value)))
            qWarning().noquote() << store.ErrorString();
    } catch (...) {
        qWarning("LumoParams: the launch marker could not be stored.");
    }
}
