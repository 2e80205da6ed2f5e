#pragma once
// The launch check: the host's menu leaves a marker in two places when it starts a program,
// and the program consumes it. The first place is behind libLumoParams.so (GetParams /
// SetParams), the second the per-user value CusVerK of the key CoSymUndoAsq (a settings file
// under the settings root, see docs/host-abi.md). Only the presence of a marker counts; both
// places are cleared on every start, so a marker serves one start.

#include <QLibrary>
#include <QString>

namespace kferrox {

class TMarcaArranque {
public:
    // root: the settings root the registry value lives under; library: libLumoParams.so or
    // where to find it (by default beside the module, then on the library path).
    explicit TMarcaArranque(QString root = QString(), QString library = QString());

    // Reads and clears both places; true when either held a marker.
    bool Consumir();

    // What each place held at the last Consumir.
    const QString &Marca1() const { return FMarca1; }
    const QString &Marca2() const { return FMarca2; }
    // False when libLumoParams.so could not be loaded (its marker then reads as empty).
    bool ParamsCargada() const { return FParams.isLoaded(); }

private:
    QString LeerParams();
    QString LeerRegistro();

    QString FRoot;
    QLibrary FParams; // stays loaded from the start-up on
    QString FMarca1;
    QString FMarca2;
};

} // namespace kferrox
