/*
 * Wraps a QLibrary and keeps the module's entry points as function pointers for the other methods
 * to call. Open fills them and, on failure, records a kind and a text for the user. The calls that
 * follow test their pointer first: a null one makes them do nothing or return zero, except for the
 * widget look-up, which falls back to Qt's.
 */
#include "lumo/host/ModuleLibrary.h"

#include <QWidget>

namespace kferrox {

using namespace Qt::StringLiterals;

bool ModuleLibrary::Open(const QString &path)
{
    FFailure = Failure::None;
    FError.clear();
    FLibrary.setFileName(path);
    if (!FLibrary.load()) {
        FFailure = Failure::NotLoaded;
        FError =
            u"No se pudo cargar el módulo %1.\n%2\nCompruebe la ruta (--module) y que el archivo sea una "
            u"biblioteca compartida de este sistema."_s.arg(path, FLibrary.errorString());
        return false;
    }

    QStringList missing;
    // Missing required names are gathered instead of stopping at the first, so one message lists
    // them all; a missing optional entry just leaves its pointer null.
    auto resolve = [&](auto &target, const char *name, bool required) {
        target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(FLibrary.resolve(name));
        if (!target && required)
            missing.append(QString::fromLatin1(name));
    };
    resolve(FLoadDllW, "LumoLoadDllW", true);
    resolve(FUnLoadDll, "LumoUnLoadDll", true);
    resolve(FCambiarTamano, "CambiarTamano", true);
    resolve(FSetTerminate, "LumoSetTerminateCallback", false);
    resolve(FWidgetFromHandle, "LumoWidgetFromHandle", false);
    if (!missing.isEmpty()) {
        FFailure = Failure::MissingExport;
        FError = u"%1 no es un módulo del anfitrión: le falta %2.\nCompruebe que --module apunte al módulo "
                 u"(libkferrox.so) y no a otra biblioteca."_s.arg(path, missing.join(u", "_s));
        // Some of the three may have resolved. Clearing them all keeps LoadW, UnLoad and
        // CambiarTamano from calling into a library that was rejected.
        FLoadDllW = nullptr;
        FUnLoadDll = nullptr;
        FCambiarTamano = nullptr;
        return false;
    }
    return true;
}

LumoWindowHandle ModuleLibrary::LoadW(const std::array<QString, 9> &arguments) const
{
    if (!FLoadDllW)
        return 0;
    // The pointers lead into the caller's strings, so they hold only as long as that array does,
    // which covers the call.
    const auto w = [&](size_t i) { return reinterpret_cast<const LumoWChar *>(arguments[i].utf16()); };
    return FLoadDllW(w(0), w(1), w(2), w(3), w(4), w(5), w(6), w(7), w(8));
}

void ModuleLibrary::UnLoad() const
{
    if (FUnLoadDll)
        FUnLoadDll();
}

void ModuleLibrary::CambiarTamano(int alto, int ancho) const
{
    if (FCambiarTamano)
        FCambiarTamano(alto, ancho);
}

void ModuleLibrary::SetTerminateCallback(LumoTerminateCallback callback, void *context) const
{
    if (FSetTerminate)
        FSetTerminate(callback, context);
}

QWidget *ModuleLibrary::WidgetFromHandle(LumoWindowHandle handle) const
{
    if (FWidgetFromHandle)
        return static_cast<QWidget *>(FWidgetFromHandle(handle));
    return QWidget::find(WId(handle));
}

} // namespace kferrox
