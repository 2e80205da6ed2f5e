#pragma once
// The button's picture, drawn in code so that it scales and needs no image files.

#include <QIcon>

namespace kferrox {

QIcon IconoQbe(); // a table under a magnifying glass
// The dialog's pictures: "ORDENAR", "LIMPIAR", "AYUDA", "ARRIBA", "ABAJO", "INFO", "CONSULTA",
// "CONSULTA_CARGADA"; a null icon for another name.
QIcon IconoDialogo(const QString &pStNombre);
// The banner of the dialog's first tab.
QPixmap BannerQbe(QSize tamano);

} // namespace kferrox
