#pragma once
// What a report is to its preview, its printer and its PDF file: the page it is laid out on
// and a painter that draws every page.

#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;

namespace kferrox {

class TDefinicionReporte {
public:
    virtual ~TDefinicionReporte() = default;

    // Page size, orientation and margins the report asks for.
    virtual QPageLayout Pagina() const = 0;
    // Paints every page on the device (a preview, a printer or a PDF writer), laid out on the
    // device's page, and returns how many pages it painted; 0 when painting could not start.
    virtual int Imprimir(QPagedPaintDevice &pDispositivo) const = 0;
    // The report's title: the preview's caption and the PDF's title.
    virtual QString Titulo() const = 0;
    // The file name proposed when the report is saved as a PDF.
    virtual QString NombreArchivo() const { return QStringLiteral("Reporte.pdf"); }
};

} // namespace kferrox
