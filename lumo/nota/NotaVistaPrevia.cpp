/*
 * Shows the composed notes in a preview and draws them page by page on a paged device.
 * ImprimirNotas is the way in: it reads the notes, composes the document and opens the preview,
 * turning an exception from any of these steps into a warning. TReporteNota works on its own clone
 * of the document, so it does not depend on the local one in ImprimirNotas.
 */
#include "lumo/nota/NotaVistaPrevia.h"

#include "core/Errors.h"
#include "reports/vistaprevia/KReporte.h"
#include "ui/UiServices.h"

#include <QAbstractTextDocumentLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextDocument>

namespace kferrox::lumo {

using namespace Qt::StringLiterals;

TReporteNota::TReporteNota(const QTextDocument &pDocumento, const QString &pStTitulo)
    : FDocumento(pDocumento.clone()), FTitulo(pStTitulo)
{
}

TReporteNota::~TReporteNota() = default;

QPageLayout TReporteNota::Pagina() const
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                       QPageLayout::Millimeter);
}

QString TReporteNota::NombreArchivo() const
{
    // A proposal only: a form name never makes it a path.
    QString nombre = FTitulo;
    nombre.replace(u'/', u'_').replace(u'\\', u'_');
    return nombre + u".pdf"_s;
}

int TReporteNota::Imprimir(QPagedPaintDevice &pDispositivo) const
{
    QPainter painter;
    if (!painter.begin(&pDispositivo))
        return 0;
    // Laid out for the device itself, so fonts keep their points at any resolution; the
    // page's margins are the only ones.
    const std::unique_ptr<QTextDocument> copia(FDocumento->clone());
    // Device, margin and page size must be in place before pageCount(), since the number of pages
    // follows from the layout they produce.
    copia->documentLayout()->setPaintDevice(&pDispositivo);
    copia->setDocumentMargin(0);
    const QSizeF area(pDispositivo.width(), pDispositivo.height());
    copia->setPageSize(area);
    const int paginas = copia->pageCount();
    for (int i = 0; i < paginas; ++i) {
        // Returns the pages already drawn: if the third page (i = 2) cannot be started, the result
        // is 2.
        if (i > 0 && !pDispositivo.newPage())
            return i;
        painter.save();
        // The pages lie one below another in the document. With a height of 1000, page index 2
        // starts at y = 2000 and is moved up to 0; the clip, in the same shifted coordinates,
        // keeps the neighbouring pages out.
        painter.translate(0, -i * area.height());
        QAbstractTextDocumentLayout::PaintContext contexto;
        contexto.clip = QRectF(QPointF(0, i * area.height()), area);
        // Text without a colour of its own is drawn black, so a dark desktop theme does not print
        // pale text.
        contexto.palette.setColor(QPalette::Text, Qt::black);
        painter.setClipRect(contexto.clip);
        copia->documentLayout()->draw(&painter, contexto);
        painter.restore();
    }
    return paginas;
}

void MostrarVistaPrevia(QWidget *parent, const QTextDocument &documento, const QString &titulo,
                        UiServices &ui)
{
    TKReporte reporte;
    reporte.setObjectName(u"RptNota"_s);
    reporte.SetDefinicion(std::make_shared<TReporteNota>(documento, titulo));
    reporte.ShowReport(ui, parent);
}

void ImprimirNotas(QWidget *parent, const LumoNotaServidor *servidor, const TPedidoImpresion &pedido,
                   UiServices &ui)
{
    // Set before the try block because the warning in the catch block uses it too. It also titles
    // the preview when there are no notes or several; a single note is titled by its number and
    // form, as in "Nota 12 F".
    const QString titulo = u"Notas "_s + pedido.Forma;
    try {
        if (!servidor)
            throw Exception(u"El módulo no prestó su servidor de aplicaciones para imprimir."_s);
        const QList<TNotaImpresa> notas = LeerNotas(*servidor, pedido);
        QTextDocument documento;
        ComponerInforme(documento, notas, pedido);
        MostrarVistaPrevia(
            parent, documento,
            notas.size() == 1 ? u"Nota %1 %2"_s.arg(notas[0].Numero).arg(pedido.Forma) : titulo, ui);
    } catch (...) {
        ui.MessageDlg(MessageOf(std::current_exception()), MsgDlgType::Warning, mbOK, titulo);
    }
}

} // namespace kferrox::lumo
