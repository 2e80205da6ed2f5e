// The module's exported entry points. Each one runs on the host's user-interface thread and
// catches everything: an error reaches the module's application error handler, never the host.

#include "core/Errors.h"
#include "host/LumoAbi.h"
#include "host/LumoStrings.h"
#include "host/ModuleApplication.h"
#include "host/ModuleFerrox.h"
#include "host/SessionContext.h"
#include "ui/DesktopUi.h"

#include <QApplication>
#include <QWidget>

using namespace kferrox;

namespace {

// One per loaded library. Deliberately never destroyed: its windows must go while the host's
// QApplication lives, which is what LumoUnLoadDll is for, not the library's static clean-up.
struct ModuleState {
    // The order of these members matters: Module is built from the three above it, and C++
    // constructs members in the order they are declared.
    TSessionContext Session;
    ModuleApplication Application;
    DesktopUi Ui;
    TModuleFerrox Module{Session, Application, Ui};
};

// The first entry point that needs the state builds it; later calls share it, so a load after an
// unload works on the same objects.
ModuleState &State()
{
    static ModuleState *const state = new ModuleState;
    return *state;
}

// False both when there is no application object yet and when the host runs a plain
// QCoreApplication or QGuiApplication, which cannot carry widgets.
bool HasWidgetApplication()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// Both load entry points end here with their texts converted. The handle starts at 0 and changes
// only once Module.Load has returned, so an exception before that leaves the 0 that tells the host
// the load failed.
LumoWindowHandle Load(const TArgumentosCarga &argumentos)
{
    LumoWindowHandle handle = 0;
    runGuarded([&] {
        // Tested before State(), so a refused load does not build the module's state, and thrown
        // inside runGuarded so that the refusal is reported like any other error.
        if (!HasWidgetApplication())
            throw Exception(QStringLiteral("KFerrox needs the host's QApplication before LumoLoadDll."));
        ModuleState &state = State();
        handle = LumoWindowHandle(state.Module.Load(argumentos));
        state.Ui.SetParentWidget(state.Module.MainWindow());
    });
    return handle;
}

// Copies a constant into a fresh block that the caller has to free; the W getters hand out the
// constant itself.
LumoBStr Counted(const char16_t *text)
{
    return lumo::AllocCounted(QStringView(text));
}

} // namespace

LUMO_API LumoBStr LumoSysAllocString(const LumoWChar *text)
{
    // Null gives an allocated empty string, so a null result means that the text was too long or
    // memory ran out.
    return lumo::AllocCounted(text ? QStringView(text) : QStringView());
}

LUMO_API LumoBStr LumoSysAllocStringLen(const LumoWChar *text, uint32_t length)
{
    // A QStringView over a null pointer may only have length 0, so a length that came with null is
    // dropped.
    if (!text)
        length = 0;
    return lumo::AllocCounted(QStringView(text, qsizetype(length)));
}

LUMO_API uint32_t LumoSysStringLen(LumoBStr value)
{
    return lumo::CountedLength(value);
}

LUMO_API void LumoSysFreeString(LumoBStr value)
{
    lumo::FreeCounted(value);
}

LUMO_API LumoWindowHandle LumoLoadDll(LumoBStr arg1, LumoBStr protocolo, LumoBStr datoLogin1,
                                      LumoBStr servidor, LumoBStr usuario, LumoBStr datoLogin3,
                                      LumoBStr empresaTipo, LumoBStr filtro, LumoBStr versionFecha)
{
    using lumo::FromCounted;
    return Load({FromCounted(arg1), FromCounted(protocolo), FromCounted(datoLogin1), FromCounted(servidor),
                 FromCounted(usuario), FromCounted(datoLogin3), FromCounted(empresaTipo), FromCounted(filtro),
                 FromCounted(versionFecha)});
}

LUMO_API LumoWindowHandle LumoLoadDllW(const LumoWChar *arg1, const LumoWChar *protocolo,
                                       const LumoWChar *datoLogin1, const LumoWChar *servidor,
                                       const LumoWChar *usuario, const LumoWChar *datoLogin3,
                                       const LumoWChar *empresaTipo, const LumoWChar *filtro,
                                       const LumoWChar *versionFecha)
{
    using lumo::FromWide;
    return Load({FromWide(arg1), FromWide(protocolo), FromWide(datoLogin1), FromWide(servidor),
                 FromWide(usuario), FromWide(datoLogin3), FromWide(empresaTipo), FromWide(filtro),
                 FromWide(versionFecha)});
}

LUMO_API void LumoUnLoadDll(void)
{
    runGuarded([] {
        ModuleState &state = State();
        // Withdrawn before UnLoad, so Ui does not keep the main window as parent while the module
        // is taken down.
        state.Ui.SetParentWidget(nullptr);
        state.Module.UnLoad();
    });
}

LUMO_API LumoBStr getServerGuidNet(void)
{
    return Counted(kGuidServidorNet);
}

LUMO_API LumoBStr getServerNameNet(void)
{
    return Counted(kNombreServidorNet);
}

LUMO_API LumoBStr getServerPublicT(void)
{
    return Counted(kTokenPublico);
}

LUMO_API void getServerGuidNetW(const LumoWChar **value)
{
    if (value)
        *value = kGuidServidorNet;
}

LUMO_API void getServerNameNetW(const LumoWChar **value)
{
    if (value)
        *value = kNombreServidorNet;
}

LUMO_API void getServerPublicTW(const LumoWChar **value)
{
    if (value)
        *value = kTokenPublico;
}

LUMO_API void CambiarAltura(int32_t Alto)
{
    runGuarded([&] { State().Module.CambiarAltura(Alto); });
}

LUMO_API void CambiarTamano(int32_t Alto, int32_t Ancho)
{
    runGuarded([&] { State().Module.CambiarTamano(Alto, Ancho); });
}

LUMO_API void CambiarTamanoW(const LumoWChar *Alto, const LumoWChar *Ancho)
{
    runGuarded([&] { State().Module.CambiarTamanoW(lumo::FromWide(Alto), lumo::FromWide(Ancho)); });
}

LUMO_API void LumoSetTerminateCallback(LumoTerminateCallback callback, void *context)
{
    // May be called before LumoLoadDll: State() builds the state on first use, and the load then
    // finds the callback in the same Application.
    State().Application.SetHostTerminate(callback, context);
}

LUMO_API void *LumoWidgetFromHandle(LumoWindowHandle handle)
{
    if (!handle || !HasWidgetApplication())
        return nullptr;
    // Finds only widgets of this process; an unknown handle gives null.
    return QWidget::find(WId(handle));
}
