#pragma once
// The pictures of the notes, drawn in code: the button's two glyphs ("NOTAS" without notes,
// "NOTASB" with notes), the priority marks and the tool-button icons of the notes window.

#include "components/notas/NotaNavegador.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace kferrox {

// "NOTAS" or "NOTASB".
QPixmap GlyphNotas(const QString &resourceName);
// Priority code "0" Alta, "1" Media, "2" Baja.
QIcon IconoPrioridad(int prioridad);
QIcon IconoNavegador(TNotaNavegador::TBoton button);
QIcon IconoCuadricula();
QIcon IconoImprimir();
QIcon IconoAbrir();

} // namespace kferrox
