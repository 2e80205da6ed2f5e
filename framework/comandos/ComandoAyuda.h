#pragma once
// The process window's help button: the program's help file named in [AYUDAS] of
// Version/help.ini under the settings root, keyed by the module code (characters 2 and 3 of
// the program name), opened with the desktop's default application.

#include <QString>

namespace kferrox {

class UiServices;

class TComandoAyuda {
public:
    static QString CodigoModulo(const QString &pStPrograma);
    // Tells the user through the seam when the file, the entry or the opening fails.
    static void Abrir(UiServices &pUi, const QString &pStPrograma);
};

} // namespace kferrox
