#pragma once
// The pictures of the process window, drawn in code: the suite's logo, and the size the
// start-up gives the glyphs of the maker's components (which draw their own pictures).

#include <QPixmap>
#include <QSize>
#include <QString>

namespace kferrox {

inline constexpr int kLadoGlifo = 28;

// The suite's logo, for the top band.
QPixmap LogoZelnor(const QSize &pTamano, qreal pEscala = 1.0);

} // namespace kferrox
