#pragma once
// The error report's place in the data module: the report component "RptErrores", owned by
// the module, which GenerarRptError fills and shows in its preview window.

class QWidget;

namespace kferrox {

class TDtmGnLibre;
class TKReporte;
class UiServices;

class TVistaPreviaRptErrores {
public:
    // Gives the module its report component (a window's DwAsignarRptPreview finds it among
    // the module's components) and makes GenerarRptError show each new report in it, over
    // `pParent`. Returns the component, which the module owns.
    static TKReporte *Instalar(TDtmGnLibre &pModulo, QWidget *pParent, UiServices &pUi);
};

} // namespace kferrox
