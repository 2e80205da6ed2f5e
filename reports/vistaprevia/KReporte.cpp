/*
 * Opens a prepared report in a modal preview that lives on the stack of ShowReport, and publishes
 * that window through PreviewForm for the length of the call.
 */
#include "reports/vistaprevia/KReporte.h"

#include "core/Errors.h"
#include "reports/vistaprevia/FrmVistaPrevia.h"
#include "reports/vistaprevia/TDefinicionReporte.h"
#include "ui/UiServices.h"

namespace kferrox {

using namespace Qt::StringLiterals;

TKReporte::TKReporte(QObject *owner) : QObject(owner) {}

TKReporte::~TKReporte() = default;

TFrmVistaPrevia *TKReporte::PreviewForm() const
{
    return FPreviewForm;
}

void TKReporte::ShowReport(UiServices &pUi, QWidget *pParent)
{
    if (!FDefinicion)
        throw Exception(u"El reporte %1 no tiene nada preparado para mostrar."_s.arg(objectName()));
    // The definition stays alive while its preview is open, even if a new one replaces it.
    const std::shared_ptr<const TDefinicionReporte> definicion = FDefinicion;
    TFrmVistaPrevia vista(pParent, *definicion, pUi);
    FPreviewForm = &vista;
    // Declared after `vista`, so it is destroyed first: the pointer is null before the window
    // begins to be torn down, also when OnPreview or ShowModal throws.
    struct Soltar {
        QPointer<TFrmVistaPrevia> &Vista;
        ~Soltar() { Vista = nullptr; }
    } soltar{FPreviewForm};
    if (OnPreview)
        OnPreview(this);
    pUi.ShowModal(&vista);
}

} // namespace kferrox
