// The process window's report previews: DwAsignarRptPreview and DwRptPreview.

#include "framework/gnproce/UGnProce.h"
#include "reports/vistaprevia/FrmVistaPrevia.h"
#include "reports/vistaprevia/KReporte.h"

#include <QPointer>

namespace kferrox {

void TFrmFormaProcesos::DwAsignarRptPreview(const QList<QObject *> &components)
{
    // A Qt parent owns its children: what the platform lists as a component's components are
    // the objects below it.
    const QPointer<TFrmFormaProcesos> ventana(this);
    for (QObject *componente : components) {
        if (!componente)
            continue;
        const QList<TKReporte *> reportes = componente->findChildren<TKReporte *>();
        for (TKReporte *reporte : reportes)
            reporte->OnPreview = [ventana](QObject *Sender) {
                if (ventana)
                    ventana->DwRptPreview(Sender);
            };
    }
}

void TFrmFormaProcesos::DwRptPreview(QObject *Sender)
{
    auto *reporte = qobject_cast<TKReporte *>(Sender);
    TFrmVistaPrevia *vista = reporte ? reporte->PreviewForm() : nullptr;
    if (!vista)
        return;
    vista->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (!FApplication.Title().isEmpty())
        vista->setWindowTitle(FApplication.Title());
}

} // namespace kferrox
