#pragma once
// A module loaded by name, with the entry points the host calls resolved up front, so a
// library that is not a module fails before anything is called.

#include "host/LumoAbi.h"

#include <QLibrary>
#include <QString>

#include <array>

namespace kferrox {

class ModuleLibrary {
public:
    enum class Failure { None, NotLoaded, MissingExport };

    // Loads the library and resolves LumoLoadDllW, LumoUnLoadDll and CambiarTamano (required)
    // and LumoSetTerminateCallback, LumoWidgetFromHandle (used when present).
    bool Open(const QString &path);
    Failure LastFailure() const { return FFailure; }
    const QString &ErrorText() const { return FError; }
    QString FileName() const { return FLibrary.fileName(); }

    // Null-terminated copies for the W load call; empty texts go as empty strings.
    LumoWindowHandle LoadW(const std::array<QString, 9> &arguments) const;
    void UnLoad() const;
    void CambiarTamano(int alto, int ancho) const;
    void SetTerminateCallback(LumoTerminateCallback callback, void *context) const;
    bool HasTerminateCallback() const { return FSetTerminate != nullptr; }
    // The module's own look-up when it has one, else Qt's (same process, same widgets).
    class QWidget *WidgetFromHandle(LumoWindowHandle handle) const;

private:
    using LoadDllWFn = LumoWindowHandle (*)(const LumoWChar *, const LumoWChar *, const LumoWChar *,
                                            const LumoWChar *, const LumoWChar *, const LumoWChar *,
                                            const LumoWChar *, const LumoWChar *, const LumoWChar *);
    using UnLoadDllFn = void (*)();
    using CambiarTamanoFn = void (*)(int32_t, int32_t);
    using SetTerminateFn = void (*)(LumoTerminateCallback, void *);
    using WidgetFromHandleFn = void *(*)(LumoWindowHandle);

    QLibrary FLibrary;
    Failure FFailure = Failure::None;
    QString FError;
    LoadDllWFn FLoadDllW = nullptr;
    UnLoadDllFn FUnLoadDll = nullptr;
    CambiarTamanoFn FCambiarTamano = nullptr;
    SetTerminateFn FSetTerminate = nullptr;
    WidgetFromHandleFn FWidgetFromHandle = nullptr;
};

} // namespace kferrox
