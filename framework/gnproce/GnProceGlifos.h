#pragma once
// The pictures of the process window, drawn in code: the suite's logo and the glyphs of the
// maker's components ("NOTAS", "NOTASB", "KPFIELD", "QBE", "Fecha"), each with a normal and a
// disabled image.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace kferrox {

inline constexpr int kLadoGlifo = 28;

// The glyph of a resource name, matched without regard to case; a null icon for a name it
// does not know.
QIcon GlifoRecurso(const QString &pStNombre);

// The suite's logo, for the top band.
QPixmap LogoZelnor(const QSize &pTamano, qreal pEscala = 1.0);

} // namespace kferrox
