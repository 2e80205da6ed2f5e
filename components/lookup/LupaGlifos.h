#pragma once
// The pictures of the lookup button and of the capture window, drawn in code so they stay
// sharp at every size and need no resource files: the magnifier of the bitmap resource
// "KPFIELD" (normal and disabled) and the glyphs of the window's buttons.

#include <QIcon>

namespace kferrox {

// The lookup's magnifier, with its own greyed picture for the disabled state.
QIcon GlifoKPField();

// The capture window's buttons.
QIcon GlifoAceptar();
QIcon GlifoCancelar();
QIcon GlifoAyuda();

} // namespace kferrox
