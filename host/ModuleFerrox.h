#pragma once
// The module's life between the host's load and unload calls: it fills the session context
// from the load arguments, creates the two data modules and the two windows in the order the
// windows need them, forwards the host's frame sizes and releases everything in reverse.

#include "data/gnlibre/UGnLibre.h"
#include "host/ModuleApplication.h"
#include "host/SessionContext.h"
#include "importer/DFerrox.h"
#include "importer/DLLUFORM.h"
#include "importer/UFerrox.h"
#include "ui/UiServices.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace kferrox {

// The nine load arguments, in the host's order (index 0 is argument 1).
using TArgumentosCarga = std::array<QString, 9>;

class TModuleFerrox {
public:
    TModuleFerrox(TSessionContext &session, ModuleApplication &application, UiServices &ui);
    ~TModuleFerrox();
    TModuleFerrox(const TModuleFerrox &) = delete;
    TModuleFerrox &operator=(const TModuleFerrox &) = delete;

    // Fills the session and creates the objects; answers the main window's native handle.
    // Already loaded: answers the same handle and changes nothing. Throws when an object
    // cannot be created, after releasing the ones that were.
    WId Load(const TArgumentosCarga &pArgumentos);
    // Releases the objects in unload order; does nothing when nothing is loaded. While a
    // modal dialog of the module is open (a start-up message, a lookup, the transfer), the
    // handler that opened it is still running: the dialogs are closed and the release follows
    // once that handler has returned, at the next turn of the event loop (or at the next
    // unload call made outside it).
    void UnLoad();
    bool Loaded() const { return !FMainWindow.isNull(); }

    // Do nothing while not loaded. CambiarTamanoW raises EConvertError for a text that is
    // not a decimal integer and then changes nothing.
    void CambiarAltura(int Alto);
    void CambiarTamano(int Alto, int Ancho);
    void CambiarTamanoW(const QString &Alto, const QString &Ancho);

    TDtmFerrox *DtmFerrox() const { return FDtmFerrox.get(); }
    TDtmGnLibre *DtmGnLibre() const { return FDtmGnLibre.get(); }
    TFrmFerrox *FrmFerrox() const { return FFrmFerrox.data(); }
    TCaptura *Captura() const { return FCaptura.data(); }
    TFrmFerrox *MainWindow() const { return FMainWindow.data(); }

    // Told of each object right after it is created, for tracing the load.
    std::function<void(QObject *)> OnObjectCreated;

private:
    void Creado(QObject *object);
    void Liberar();
    void EsperarDescarga();

    TSessionContext &FSession;
    ModuleApplication &FApplication;
    UiServices &FUi;
    std::unique_ptr<TDtmFerrox> FDtmFerrox;
    std::unique_ptr<TDtmGnLibre> FDtmGnLibre;
    // The host's frame becomes the windows' parent, so they are watched rather than owned
    // outright: a host that destroys its frame first leaves nothing dangling here.
    QPointer<TFrmFerrox> FFrmFerrox;
    QPointer<TCaptura> FCaptura;
    QPointer<TFrmFerrox> FMainWindow;
    bool FDescargaPendiente = false;
};

} // namespace kferrox
