/*
 * Draws a report through a PDF writer into a QSaveFile, and commits it only when pages were
 * painted and the device holds no error.
 */
#include "reports/vistaprevia/ReportePdf.h"

#include "core/Errors.h"

#include "reports/vistaprevia/TDefinicionReporte.h"

#include <QPdfWriter>
#include <QSaveFile>

namespace kferrox {

using namespace Qt::StringLiterals;

bool GuardarReportePdf(const TDefinicionReporte &pReporte, const QString &pStArchivo, QString *pStError)
{
    QSaveFile archivo(pStArchivo);
    auto fallo = [&](const QString &motivo) {
        archivo.cancelWriting();
        if (pStError)
            *pStError =
                u"No se pudo escribir el archivo %1: %2\rElija una carpeta en la que pueda escribir."_s.arg(
                    pStArchivo, motivo);
        return false;
    };
    if (!archivo.open(QIODevice::WriteOnly))
        return fallo(archivo.errorString());
    int paginas = 0;
    QString motivo;
    {
        // The writer completes the document when the report's painter ends.
        QPdfWriter pdf(&archivo);
        // Set before Imprimir starts painting, because the report lays itself out on the page of
        // the device it is given.
        pdf.setPageLayout(pReporte.Pagina());
        pdf.setTitle(pReporte.Titulo());
        pdf.setCreator(u"ZelnoR"_s);
        try {
            paginas = pReporte.Imprimir(pdf);
        } catch (...) {
            motivo = MessageOf(std::current_exception());
        }
    }
    // An exception leaves `paginas` at 0, so it ends here together with a report that painted
    // nothing; `motivo` is filled only by the exception.
    if (paginas <= 0)
        return fallo(motivo.isEmpty() ? u"el reporte no se pudo dibujar"_s : motivo);
    if (archivo.error() != QFileDevice::NoError || !archivo.commit())
        return fallo(archivo.errorString());
    return true;
}

} // namespace kferrox
