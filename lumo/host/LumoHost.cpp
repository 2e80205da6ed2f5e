#include "lumo/host/LumoHost.h"

#include "core/CommandLine.h"
#include "host/LumoStrings.h"
#include "lumo/LaunchMarkerStore.h"
#include "lumo/LumoErrorAbi.h"
#include "lumo/LumoParamsAbi.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMessageBox>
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
    if (!FOptions.Interactive)
        RunUnattended();

    if (!FModule.Open(FOptions.ModulePath)) {
        const int code = FModule.LastFailure() == ModuleLibrary::Failure::MissingExport ? ModuleNotAModule
                                                                                        : ModuleNotLoaded;
        return Fail(code, FModule.ErrorText());
    }
    FModule.SetTerminateCallback(&LumoHost::OnTerminateRequested, this);

    FWindow = std::make_unique<HostWindow>();
    const LumoWindowHandle handle = FModule.LoadW(FOptions.Session);
    FLoaded = true;
    QWidget *moduleWindow = handle ? FModule.WidgetFromHandle(handle) : nullptr;
    if (!moduleWindow)
        return Fail(ModuleLoadFailed,
                    u"El módulo %1 no pudo abrir su ventana (la carga devolvió %2).\n"
                    u"Revise los mensajes del módulo en la salida de errores."_s.arg(FOptions.ModulePath)
                        .arg(handle));

    connect(FWindow->Frame(), &HostFrame::FrameResized, this,
            [this](int alto, int ancho) { FModule.CambiarTamano(alto, ancho); });
    // Planned before the window shows: a start-up that waits in a dialog nobody answers still
    // ends the run on time.
    ScheduleQuit();
    const auto &session = FOptions.Session;
    FWindow->ShowSession(u"Protocolo: %1   Servidor: %2   Usuario: %3   Empresa y tipo: %4"_s.arg(
        session[1].isEmpty() ? u"—"_s : session[1], session[3].isEmpty() ? u"—"_s : session[3],
        session[4].isEmpty() ? u"—"_s : session[4], session[6].isEmpty() ? u"—"_s : session[6]));
    // The frame shows first and the module's window then on its own: its start-up, which may wait
    // in a dialog, then runs outside Qt's showing of the frame's children, whose list that
    // dialog's coming and going would leave stale.
    FWindow->show();
    FWindow->Embed(moduleWindow, QFileInfo(FOptions.ModulePath).completeBaseName());
    FModule.CambiarTamano(FWindow->Frame()->height(), FWindow->Frame()->width());
    if (!FOptions.Interactive && ModuleErrors() > 0) {
        // The start-up failed: an empty window has nothing left to show.
        cli::PrintError(
            u"lumo-host"_s,
            u"el módulo informó %1 error(es) al iniciar; la sesión no siguió."_s.arg(ModuleErrors()));
        return ModuleReportedErrors;
    }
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

// The module's errors reach the error library, which then writes them out instead of waiting
// in a dialog; the host counts them at the end.
void LumoHost::RunUnattended()
{
    FErrorLibrary.setFileName(SupportLibraryPath(u"LumoError"_s));
    if (!FErrorLibrary.load())
        return; // the module then writes its errors out itself
    if (auto unattended =
            reinterpret_cast<LumoErrorSetUnattendedFn>(FErrorLibrary.resolve("LumoErrorSetUnattended")))
        unattended(1);
}

int LumoHost::ModuleErrors() const
{
    if (!FErrorLibrary.isLoaded())
        return 0;
    auto count =
        reinterpret_cast<LumoErrorCountFn>(const_cast<QLibrary &>(FErrorLibrary).resolve("LumoErrorCount"));
    return count ? int(count()) : 0;
}

int LumoHost::ExitCodeAfterRun() const
{
    if (FExitCode == Ok && !FOptions.Interactive && ModuleErrors() > 0)
        return ModuleReportedErrors;
    return FExitCode;
}

void LumoHost::ScheduleQuit()
{
    if (FOptions.QuitAfterMs < 0)
        return;
    QTimer::singleShot(FOptions.QuitAfterMs, this, [this] {
        if (!FOptions.ScreenshotFile.isEmpty() && !FWindow->grab().save(FOptions.ScreenshotFile, "PNG")) {
            std::fprintf(stderr, "lumo-host: no se pudo guardar la captura en %s\n",
                         qUtf8Printable(FOptions.ScreenshotFile));
            FExitCode = ScreenshotFailed;
        }
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            // Nobody answered it: what it asked is the run's outcome.
            const auto *box = qobject_cast<QMessageBox *>(dialog);
            cli::PrintError(u"lumo-host"_s,
                            u"al terminar, un diálogo esperaba respuesta: %1%2"_s.arg(
                                dialog->windowTitle(), box ? u": "_s + box->text() : QString()));
            if (FExitCode == Ok)
                FExitCode = DialogLeftWaiting;
        }
        if (FExitCode == Ok && ModuleErrors() > 0)
            FExitCode = ModuleReportedErrors;
        Quit(FExitCode);
    });
}

// Every event loop ends, the dialogs' too; the start-up, if it was waiting, then returns.
void LumoHost::Quit(int code)
{
    FQuitRequested = true;
    QCoreApplication::exit(code);
}

// The module asks to end the application: leave the event loop; the unload follows.
void LumoHost::OnTerminateRequested(void *context)
{
    auto *host = static_cast<LumoHost *>(context);
    host->FQuitRequested = true;
    QMetaObject::invokeMethod(
        host, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

} // namespace kferrox
