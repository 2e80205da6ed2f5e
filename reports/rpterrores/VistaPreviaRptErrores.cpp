/*
 * Connects the data module to the preview: each set of error data it hands over becomes a new
 * report definition, shown through one lasting report component.
 */
#include "reports/rpterrores/VistaPreviaRptErrores.h"

#include "data/gnlibre/UGnLibre.h"
#include "reports/rpterrores/URptErrores.h"
#include "reports/vistaprevia/KReporte.h"

#include <QPointer>
#include <QWidget>

namespace kferrox {

using namespace Qt::StringLiterals;

TKReporte *TVistaPreviaRptErrores::Instalar(TDtmGnLibre &pModulo, QWidget *pParent, UiServices &pUi)
{
    auto *reporte = pModulo.findChild<TKReporte *>(u"RptErrores"_s, Qt::FindDirectChildrenOnly);
    if (!reporte) {
        reporte = new TKReporte(&pModulo);
        reporte->setObjectName(u"RptErrores"_s);
    }
    // The callback outlives this call, so it holds guarded pointers that turn null on deletion;
    // pUi is a plain reference and must outlive it.
    QPointer<TKReporte> componente(reporte);
    QPointer<QWidget> padre(pParent);
    pModulo.MostrarRptErrores = [componente, padre, &pUi](const TDatosRptErrores &datos) {
        if (!componente)
            return;
        componente->SetDefinicion(std::make_shared<TRptErrores>(datos));
        componente->ShowReport(pUi, padre);
    };
    return reporte;
}

} // namespace kferrox
