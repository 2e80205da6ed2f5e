#include "framework/gnproce/GnProceErrores.h"

#include "core/Console.h"
#include "core/Errors.h"
#include "host/HostLibraries.h"
#include "lumo/LumoErrorAbi.h"
#include "ui/UiServices.h"

#include <QGuiApplication>

#include <cstdio>
#include <new>

namespace kferrox {

using namespace Qt::StringLiterals;

QString LetraTipoError(std::exception_ptr pError)
{
    if (!pError)
        return u"G"_s;
    try {
        // Rethrowing is how the type behind an exception_ptr is found. Handlers are tried from top
        // to bottom, so a specific type has to stand above its base.
        std::rethrow_exception(pError);
    } catch (const EOutOfResources &) {
        return u"R"_s;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const EDatabaseError &) {
        return u"D"_s;
    } catch (const EConvertError &) {
        return u"C"_s;
    } catch (...) {
        return u"X"_s;
    }
}

QString ClaseError(std::exception_ptr pError)
{
    if (!pError)
        return QString();
    try {
        std::rethrow_exception(pError);
    } catch (const EOutOfResources &) {
        return u"EOutOfResources"_s;
    } catch (const EDatabaseError &) {
        return u"EDatabaseError"_s;
    } catch (const EConvertError &) {
        return u"EConvertError"_s;
    } catch (const EInOutError &) {
        // This type has a name of its own here, although LetraTipoError has no case for it.
        return u"EInOutError"_s;
    } catch (const Exception &) {
        return u"Exception"_s;
    } catch (...) {
        return u"Exception"_s;
    }
}

bool TMostradorErrores::HayPantalla()
{
    const QString plataforma = QGuiApplication::platformName();
    return plataforma != u"offscreen" && plataforma != u"minimal";
}

TMostradorErrores::TMostradorErrores(UiServices &ui, QString library) : FUi(ui)
{
    FLibreria.setFileName(library.isEmpty() ? HostLibraryPath(u"LumoError"_s) : library);
}

void TMostradorErrores::Mostrar(QWidget *pVentana, const QString &pStTitulo, std::exception_ptr pError)
{
    const QString letra = LetraTipoError(pError); // raises out of memory again
    // A host running unattended told its library: the library writes the error out and
    // counts it, so the host ends with a failure.
    const bool cargada = FLibreria.isLoaded() || FLibreria.load();
    const auto desatendida =
        cargada ? reinterpret_cast<LumoErrorIsUnattendedFn>(FLibreria.resolve("LumoErrorIsUnattended"))
                : nullptr;
    if (!HayPantalla() && !(desatendida && desatendida())) {
        // Nobody could close a dialog on a platform without a screen: the error goes to the
        // terminal, as everything else shown without a display.
        PrintLine(stderr, u"%1 [%2]: %3"_s.arg(pStTitulo, letra, MessageOf(pError)));
        return;
    }
    if (!cargada) {
        // The library's name as the suite knows it, then what the user can do about it here;
        // the error itself is not lost.
        FUi.MessageDlg(u"No se ha sido posible cargar la librería de Errores: LumoError.dll.\r"
                       u"No se encontró libLumoError.so (%1); instálela junto a libkferrox.so.\r\r%2"_s.arg(
                           FLibreria.errorString(), MessageOf(pError)),
                       MsgDlgType::Error, mbOK, pStTitulo);
        return;
    }
    auto mostrar = reinterpret_cast<LumoMostrarErrorFn>(FLibreria.resolve("PGnMostrarError"));
    if (!mostrar)
        return;
    const QString mensaje = MessageOf(pError);
    const QString clase = ClaseError(pError);
    LumoErrorObject objeto{sizeof(LumoErrorObject), reinterpret_cast<const LumoWChar *>(clase.utf16()),
                           reinterpret_cast<const LumoWChar *>(mensaje.utf16())};
    const LumoWindowHandle ventana = pVentana ? LumoWindowHandle(pVentana->winId()) : 0;
    mostrar(ventana, reinterpret_cast<const LumoWChar *>(pStTitulo.utf16()),
            reinterpret_cast<const LumoWChar *>(letra.utf16()), pError ? &objeto : nullptr, 0);
}

} // namespace kferrox
