/*
 * Runs one module from launch to unload. Start leaves the optional marker, opens the library,
 * registers the terminate callback, loads the module's window, embeds it and relays the frame's
 * sizes; a failed step goes through Fail, which reports it and hands back the exit code. FLoaded
 * ties Start to Shutdown, so the unload runs only after a load call and only once for it. A
 * terminate request and the quit timer merely end the event loop; neither unloads the module
 * itself.
 */
#include "lumo/host/LumoHost.h"

#include "core/CommandLine.h"
#include "host/LumoStrings.h"
#include "lumo/LaunchMarkerStore.h"
#include "lumo/LumoParamsAbi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace kferrox {

using namespace Qt::StringLiterals;

LumoHost::LumoHost(HostOptions options, UiServices &ui) : FOptions(std::move(options)), FUi(ui) {}

LumoHost::~LumoHost()
{
    Shutdown();
}

QString LumoHost::SupportLibraryPath(const QString &baseName) const
{
    // For a module at /opt/app/libkferrox.so, the base name LumoParams gives
    // /opt/app/libLumoParams.so.
    const QString beside = QFileInfo(FOptions.ModulePath).dir().filePath(u"lib%1.so"_s.arg(baseName));
    if (QFileInfo::exists(beside))
        return beside;
    return baseName; // QLibrary then searches the library path
}

int LumoHost::Start()
{
    if (FOptions.Marker && !LeaveMarker())
        return MarkerFailed;

    if (!FModule.Open(FOptions.ModulePath)) {
        const int code = FModule.LastFailure() == ModuleLibrary::Failure::MissingExport ? ModuleNotAModule
                                                                                        : ModuleNotLoaded;
        return Fail(code, FModule.ErrorText());
    }
    // Registered before LoadW, so a request to terminate made while the module is still loading
    // already reaches the host.
    FModule.SetTerminateCallback(&LumoHost::OnTerminateRequested, this);

    FWindow = std::make_unique<HostWindow>();
    const LumoWindowHandle handle = FModule.LoadW(FOptions.Session);
    // Set before the handle is checked: once LoadW has been called, Shutdown must pair it with
    // UnLoad, even if no window came back.
    FLoaded = true;
    QWidget *moduleWindow = handle ? FModule.WidgetFromHandle(handle) : nullptr;
    if (!moduleWindow)
        return Fail(ModuleLoadFailed,
                    u"El módulo %1 no pudo abrir su ventana (la carga devolvió %2).\n"
                    u"Revise los mensajes del módulo en la salida de errores."_s.arg(FOptions.ModulePath)
                        .arg(handle));

    connect(FWindow->Frame(), &HostFrame::FrameResized, this,
            [this](int alto, int ancho) { FModule.CambiarTamano(alto, ancho); });
    FWindow->Embed(moduleWindow, QFileInfo(FOptions.ModulePath).completeBaseName());
    const auto &session = FOptions.Session;
    // The four texts go in through a single arg() call, so a "%2" inside a user or server name
    // stays as it is.
    FWindow->ShowSession(u"Protocolo: %1   Servidor: %2   Usuario: %3   Empresa y tipo: %4"_s.arg(
        session[1].isEmpty() ? u"—"_s : session[1], session[3].isEmpty() ? u"—"_s : session[3],
        session[4].isEmpty() ? u"—"_s : session[4], session[6].isEmpty() ? u"—"_s : session[6]));
    FWindow->show();
    // The signal only tells of changes; this call hands over the size the frame has now.
    FModule.CambiarTamano(FWindow->Frame()->height(), FWindow->Frame()->width());
    ScheduleQuit();
    return Ok;
}

void LumoHost::Shutdown()
{
    if (!FLoaded)
        return;
    // Cleared before the unload, so a nested call to Shutdown returns at once. The callback is
    // withdrawn first, so the module no longer holds a pointer to this host while it unloads.
    FLoaded = false;
    FModule.SetTerminateCallback(nullptr, nullptr);
    FModule.UnLoad();
}

// The host's menu leaves the marker in both places the module looks.
bool LumoHost::LeaveMarker()
{
    // Start calls this only when Marker holds a value, so it is read here without a check.
    const QString marker = *FOptions.Marker;
    QLibrary params(SupportLibraryPath(u"LumoParams"_s));
    auto setParams = reinterpret_cast<LumoSetParamsFn>(params.resolve("SetParams"));
    if (!setParams) {
        Fail(MarkerFailed,
             u"No se pudo dejar la marca de arranque: falta libLumoParams.so (%1).\n"
             u"Instálela junto al módulo o en la ruta de bibliotecas."_s.arg(params.errorString()));
        return false;
    }
    setParams(reinterpret_cast<const LumoWChar *>(marker.utf16()));

    const LaunchMarkerStore store;
    if (!store.WriteRegistryValue(marker, true)) {
        Fail(MarkerFailed, u"No se pudo dejar la marca de arranque: %1"_s.arg(store.ErrorString()));
        return false;
    }
    return true;
}

int LumoHost::Fail(int code, const QString &text)
{
    cli::PrintError(u"lumo-host"_s, text);
    if (FOptions.Interactive)
        FUi.MessageDlg(text, MsgDlgType::Error, mbOK, u"ZelnoR HCM"_s);
    return code;
}

void LumoHost::ScheduleQuit()
{
    // A negative delay means no timed quit; 0 quits as soon as the event loop gets to the timer.
    if (FOptions.QuitAfterMs < 0)
        return;
    // With this object as context, the timer is dropped if the host is destroyed first, so the
    // lambda never sees a dead window.
    QTimer::singleShot(FOptions.QuitAfterMs, this, [this] {
        if (!FOptions.ScreenshotFile.isEmpty() && !FWindow->grab().save(FOptions.ScreenshotFile, "PNG")) {
            std::fprintf(stderr, "lumo-host: no se pudo guardar la captura en %s\n",
                         qUtf8Printable(FOptions.ScreenshotFile));
            FExitCode = ScreenshotFailed;
        }
        QCoreApplication::exit(FExitCode);
    });
}

// The module asks to end the application: leave the event loop; the unload follows.
void LumoHost::OnTerminateRequested(void *context)
{
    auto *host = static_cast<LumoHost *>(context);
    // Queued, so the module's call returns before the quit takes effect and its code is not on the
    // stack when the unload comes.
    QMetaObject::invokeMethod(
        host, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

} // namespace kferrox
