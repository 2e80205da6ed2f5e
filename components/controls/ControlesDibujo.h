#pragma once
// The pictures of the form controls, drawn in code: the date picker's calendar page and the
// navigator's buttons. The disabled glyph is the platform's greyed rendering of each.

#include <QIcon>
#include <QPainter>
#include <QString>

#include <functional>
#include <initializer_list>

namespace kferrox {

// A picture drawn by `dibujo` on a 16 by 16 canvas, at each size of `lados` and at two pixel
// ratios, so it stays sharp wherever it is shown.
QIcon IconoDibujado(const std::function<void(QPainter &)> &dibujo, std::initializer_list<int> lados);

QIcon IconoFecha();
// The picture of a navigator button by its resource name ("dbn_PRIMERO" ... "dbn_REFRESCAR"); a
// null icon for a name that has none.
QIcon IconoNavegador(const QString &pStRecurso);

} // namespace kferrox
