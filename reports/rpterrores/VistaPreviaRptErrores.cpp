#include "reports/rpterrores/VistaPreviaRptErrores.h"

#include "data/gnlibre/UGnLibre.h"
#include "reports/rpterrores/URptErrores.h"
#include "ui/UiServices.h"

#include <QAction>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

namespace kferrox {

using namespace Qt::StringLiterals;

void TVistaPreviaRptErrores::Mostrar(const TDatosRptErrores &pDatos, QWidget *pParent, UiServices &pUi)
{
    const TRptErrores reporte(pDatos);
    QPrinter impresora(QPrinter::HighResolution);
    TRptErrores::ConfigurarImpresora(impresora);
    QPrintPreviewDialog vista(&impresora, pParent,
                              Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    vista.setObjectName(u"RptErrores"_s);
    vista.setWindowTitle(pDatos.Titulo.trimmed().isEmpty() ? u"Reporte Errores"_s : pDatos.Titulo);
    QObject::connect(&vista, &QPrintPreviewDialog::paintRequested, &vista,
                     [&reporte](QPrinter *printer) { reporte.Imprimir(*printer); });

    auto *guardar = new QAction(u"Guardar PDF"_s, &vista);
    guardar->setObjectName(u"ActGuardarPdf"_s);
    guardar->setToolTip(u"Guardar el reporte como archivo PDF"_s);
    QObject::connect(guardar, &QAction::triggered, &vista, [&] {
        FileDialogOptions opciones;
        opciones.Title = u"ZelnoR - Guardar Reporte "_s;
        opciones.Filter = u"Documentos PDF (*.pdf)"_s;
        opciones.DefaultExt = u"pdf"_s;
        opciones.FileName = u"ReporteErrores.pdf"_s;
        const std::optional<QString> archivo = pUi.SaveFile(opciones);
        if (!archivo)
            return;
        QString error;
        if (!reporte.GuardarPdf(*archivo, &error))
            pUi.MessageDlg(error + u"\rElija una carpeta en la que pueda escribir."_s, MsgDlgType::Error,
                           mbOK);
    });
    if (auto *barra = vista.findChild<QToolBar *>())
        barra->addAction(guardar);
    else
        vista.addAction(guardar);
    pUi.ShowModal(&vista);
}

void TVistaPreviaRptErrores::Instalar(TDtmGnLibre &pModulo, QWidget *pParent, UiServices &pUi)
{
    QPointer<QWidget> padre(pParent);
    pModulo.MostrarRptErrores = [padre, &pUi](const TDatosRptErrores &datos) { Mostrar(datos, padre, pUi); };
}

} // namespace kferrox
