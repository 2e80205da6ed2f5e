#pragma once
// The pictures of the form controls, drawn in code: the date picker's calendar page and the
// navigator's buttons. The disabled glyph is the platform's greyed rendering of each.

#include <QIcon>
#include <QString>

namespace kferrox {

QIcon IconoFecha();
// The picture of a navigator button by its resource name ("dbn_PRIMERO" ... "dbn_REFRESCAR"); a
// null icon for a name that has none.
QIcon IconoNavegador(const QString &pStRecurso);

} // namespace kferrox
