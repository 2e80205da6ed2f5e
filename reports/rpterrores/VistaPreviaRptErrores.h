#pragma once
// The error report's preview window: Qt's print preview with a button that also saves the
// report as a PDF file, the file name asked through the UI seam.

#include "data/gnlibre/RptErroresDatos.h"

class QWidget;

namespace kferrox {

class TDtmGnLibre;
class UiServices;

class TVistaPreviaRptErrores {
public:
    // Shows the report modally over `pParent`.
    static void Mostrar(const TDatosRptErrores &pDatos, QWidget *pParent, UiServices &pUi);
    // Makes the data module's GenerarRptError show its report in this preview.
    static void Instalar(TDtmGnLibre &pModulo, QWidget *pParent, UiServices &pUi);
};

} // namespace kferrox
