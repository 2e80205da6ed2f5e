#pragma once
// The process window's error display: the kind letter of an error, and the host's
// libLumoError.so, loaded on the first error and kept, which shows it.

#include <QLibrary>
#include <QString>
#include <QWidget>

#include <exception>

namespace kferrox {

class UiServices;

// "R" out of resources, "D" database, "C" conversion, "X" any other error, "G" no error
// object. Out of memory has no letter: it is raised again (std::bad_alloc).
QString LetraTipoError(std::exception_ptr pError);
// The class name the error display shows beside the message.
QString ClaseError(std::exception_ptr pError);

class TMostradorErrores {
public:
    // library: libLumoError.so or where to find it (by default beside the module, then on
    // the library path).
    explicit TMostradorErrores(UiServices &ui, QString library = QString());
    virtual ~TMostradorErrores() = default;

    // Shows the error through PGnMostrarError, parented to pVentana with its title. When the
    // library cannot be loaded the user is told so (and still sees the error); when it has
    // no PGnMostrarError nothing is shown; without a screen the error goes to standard error.
    // Raises std::bad_alloc again.
    virtual void Mostrar(QWidget *pVentana, const QString &pStTitulo, std::exception_ptr pError);

    bool Cargada() const { return FLibreria.isLoaded(); }
    // False on the offscreen and minimal platforms, which draw into memory only.
    static bool HayPantalla();

private:
    UiServices &FUi;
    QLibrary FLibreria;
};

} // namespace kferrox
