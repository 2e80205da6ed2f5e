#pragma once
// The print preview of libLumoNota: the module's report preview window (TFrmVistaPrevia) over
// the note laid out as a document, which prints through the print dialog or saves a PDF file.
// Every question to the user goes through the UI seam.

#include "lumo/nota/NotaInforme.h"
#include "reports/vistaprevia/TDefinicionReporte.h"

#include <QString>

#include <memory>

class QTextDocument;
class QWidget;

namespace kferrox {
class UiServices;
}

namespace kferrox::lumo {

// A note document as a report: A4, 2 cm margins, paginated on whatever device it paints.
class TReporteNota final : public TDefinicionReporte {
public:
    TReporteNota(const QTextDocument &pDocumento, const QString &pStTitulo);
    ~TReporteNota() override;

    QPageLayout Pagina() const override;
    int Imprimir(QPagedPaintDevice &pDispositivo) const override;
    QString Titulo() const override { return FTitulo; }
    QString NombreArchivo() const override;

private:
    std::unique_ptr<QTextDocument> FDocumento;
    QString FTitulo;
};

// Modal; returns when the user closes the preview (the report component "RptNota").
void MostrarVistaPrevia(QWidget *parent, const QTextDocument &documento, const QString &titulo,
                        UiServices &ui);

// PImprimirNota's work: reads the notes the request selects, lays them out and previews them;
// a failure is told to the user (titled "Notas " and the form) and goes no further.
void ImprimirNotas(QWidget *parent, const LumoNotaServidor *servidor, const TPedidoImpresion &pedido,
                   UiServices &ui);

} // namespace kferrox::lumo
