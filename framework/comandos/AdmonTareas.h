#pragma once
// The suite's task administrator: a window of the host that process windows bring forward.
// On Linux the module keeps a guarded pointer to that window; the host sets it when it has
// one (nothing in this module does), and bringing it forward restores, raises and focuses it.

class QWidget;

namespace kferrox {

class TAdmonTareas {
public:
    static void SetVentana(QWidget *pVentana);
    static QWidget *Ventana();
    // Does nothing while no task administrator is known.
    static void MostrarAdmonTareas();
};

} // namespace kferrox
