/*
 * Lays out and paints the error report page by page on a paged device. The height of the wrapped
 * header and that of the footer are measured first, and what lies between them is the body of each
 * page. Client rows and then server rows are turned into small HTML documents, which are placed
 * down the body and cut between lines when they need more than one page. Measuring and painting
 * share the same fonts, texts and widths, so a change to one must reach the other.
 */
#include "reports/rpterrores/URptErrores.h"

#include "core/TDateTime.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

QFont Arial(double puntos, bool negrita)
{
    QFont fuente(u"Arial"_s);
    fuente.setPointSizeF(puntos);
    fuente.setBold(negrita);
    return fuente;
}

// Millimetres to the painter's device pixels.
double Mm(const QPainter &p, double mm)
{
    // Works for vertical distances too, though it uses the horizontal resolution: at 600 dpi, 10
    // mm give 10 * 600 / 25.4, about 236 pixels.
    return mm * p.device()->logicalDpiX() / 25.4;
}

constexpr double kPuntosDetalle = 9;
// The logo's box at the left of the header and the page, date and time column at its right.
constexpr double kMmLogo = 25;
constexpr double kMmDerecha = 40;

// Where the document's lines end, top to bottom, in its own coordinates.
QList<double> FinesDeLinea(const QTextDocument &documento)
{
    // The blocks have lines only once the document is laid out, so Imprimir asks for its size
    // before calling this.
    QList<double> fines;
    for (QTextBlock bloque = documento.begin(); bloque.isValid(); bloque = bloque.next()) {
        const QTextLayout *layout = bloque.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine linea = layout->lineAt(i);
            // A line's y is relative to its block and the block's position to the document: a
            // block at 40 with a line at 12, 12 high, ends at 64.
            fines.append(layout->position().y() + linea.y() + linea.height());
        }
    }
    return fines;
}

} // namespace

// The moment is taken once here, so the pages of a report carry the same date and time however
// long it takes to print.
TRptErrores::TRptErrores(TDatosRptErrores pDatos)
    : FDatos(std::move(pDatos)), FMomento(QDateTime::currentDateTime())
{
}

QPageLayout TRptErrores::Pagina() const
{
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

QString TRptErrores::Titulo() const
{
    // Only the test trims: a title of blanks gives the default, while any other is returned with
    // its spaces.
    return FDatos.Titulo.trimmed().isEmpty() ? u"Reporte Errores"_s : FDatos.Titulo;
}

QString TRptErrores::NombreArchivo() const
{
    return u"ReporteErrores.pdf"_s;
}

QList<TRptErrores::TLineaEncabezado> TRptErrores::LineasEncabezado() const
{
    // EncabezadoAltura and PintarEncabezado both walk this list, which keeps the measured height
    // equal to the painted one.
    return {{13, FDatos.NomEmpr},
            {11, u"NIT: "_s + FDatos.NitEmpr},
            {11, FDatos.Titulo},
            {11, FDatos.Definicion}};
}

double TRptErrores::AnchoTextos(QPainter &p, double pAncho)
{
    // The last 6 mm are a 3 mm gap on each side of the texts. On a Letter page, 195.9 mm wide
    // inside its margins, 195.9 - 25 - 40 - 6 leaves 124.9 mm.
    return pAncho - Mm(p, kMmLogo) - Mm(p, kMmDerecha) - Mm(p, 6);
}

double TRptErrores::AltoLinea(QPainter &p, const TLineaEncabezado &pLinea, double pAncho)
{
    const QFontMetricsF medidas(Arial(pLinea.Puntos, true), p.device());
    // The huge height leaves the width as the only limit, so the box grows with the wrapped lines.
    const QRectF caja = medidas.boundingRect(QRectF(0, 0, pAncho, 1e6), Qt::TextWordWrap, pLinea.Texto);
    // An empty text still takes the height of one line.
    return std::max(medidas.height(), caja.height());
}

double TRptErrores::EncabezadoAltura(QPainter &p, double pAncho) const
{
    // The header stretches to its wrapped lines; never shorter than the logo's box.
    double alto = 0;
    for (const TLineaEncabezado &linea : LineasEncabezado())
        alto += AltoLinea(p, linea, AnchoTextos(p, pAncho));
    // The 3 mm below the texts hold the rule that closes the header, so the header is at least 25
    // mm high.
    return std::max(alto, Mm(p, 22)) + Mm(p, 3);
}

void TRptErrores::PintarEncabezado(QPainter &p, const QRectF &area, int pagina) const
{
    const double logo = Mm(p, kMmLogo);
    const QRectF cajaLogo(area.left(), area.top(), logo, area.height() - Mm(p, 3));
    QImage imagen;
    // Without a logo, or with data Qt can't decode as an image, the box stays blank and the texts
    // keep their place.
    if (!FDatos.Logo.isEmpty() && imagen.loadFromData(FDatos.Logo)) {
        // Fits the logo whole inside the box without distorting it; it is then centred on the box.
        const QSizeF tamano = QSizeF(imagen.size()).scaled(cajaLogo.size(), Qt::KeepAspectRatio);
        const QRectF destino(cajaLogo.center() - QPointF(tamano.width() / 2, tamano.height() / 2), tamano);
        p.drawImage(destino, imagen);
    }
    const double derecha = Mm(p, kMmDerecha);
    QRectF textos(cajaLogo.right() + Mm(p, 3), area.top(), AnchoTextos(p, area.width()), 0);
    for (const TLineaEncabezado &linea : LineasEncabezado()) {
        p.setFont(Arial(linea.Puntos, true));
        // The height is measured at the width the text is drawn with, and the next line starts
        // where this one ends.
        textos.setHeight(AltoLinea(p, linea, textos.width()));
        p.drawText(textos, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, linea.Texto);
        textos.translate(0, textos.height());
    }

    const TDateTime momento = TDateTime::FromQDateTime(FMomento);
    QRectF columna(area.right() - derecha, area.top(), derecha, 0);
    p.setFont(Arial(8, true));
    const double alto = QFontMetricsF(p.font(), p.device()).height();
    const QStringList derechos{u"Página: "_s + QString::number(pagina), u"Fecha: "_s + DateToStr(momento),
                               u"Hora: "_s + FormatDateTime(u"hh:nn:ss"_s, momento)};
    for (const QString &texto : derechos) {
        columna.setHeight(alto);
        p.drawText(columna, Qt::AlignLeft | Qt::AlignVCenter, texto);
        columna.translate(0, alto);
    }
    p.drawLine(QPointF(area.left(), area.bottom() - Mm(p, 1)),
               QPointF(area.right(), area.bottom() - Mm(p, 1)));
}

void TRptErrores::PintarPie(QPainter &p, const QRectF &area) const
{
    p.setFont(Arial(11, false));
    p.drawLine(area.topLeft(), area.topRight());
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, u"Usuario: "_s + FDatos.Usuario);
    p.drawText(area, Qt::AlignRight | Qt::AlignVCenter, u"ZelnoR: "_s + FDatos.Programa);
}

int TRptErrores::Imprimir(QPagedPaintDevice &pDispositivo) const
{
    QPainter p;
    // Zero pages tells the caller that the device could not be opened for painting.
    if (!p.begin(&pDispositivo))
        return 0;
    // The painter starts at the top left corner inside the margins.
    const QRect margenes = pDispositivo.pageLayout().paintRectPixels(pDispositivo.logicalDpiX());
    const QRectF pagina(0, 0, margenes.width(), margenes.height());
    // Measured once: the header's height doesn't depend on the page number, so the body is the
    // same on every page.
    const double altoEncabezado = EncabezadoAltura(p, pagina.width());
    const double altoPie = QFontMetricsF(Arial(11, false), p.device()).height() + Mm(p, 2);
    const QRectF encabezado(pagina.left(), pagina.top(), pagina.width(), altoEncabezado);
    const QRectF pie(pagina.left(), pagina.bottom() - altoPie, pagina.width(), altoPie);
    const double finCuerpo = pie.top() - Mm(p, 1);

    int numero = 1;
    double y = encabezado.bottom();
    PintarEncabezado(p, encabezado, numero);
    PintarPie(p, pie);
    // Leaves y at the top of the body, with header and footer already painted. The first page is
    // begun by the painter itself, so it doesn't go through here.
    auto nuevaPagina = [&] {
        pDispositivo.newPage();
        ++numero;
        PintarEncabezado(p, encabezado, numero);
        PintarPie(p, pie);
        y = encabezado.bottom();
    };
    const double relleno = Mm(p, 0.8);
    for (const QStringList *banda : {&FDatos.ErroresCliente, &FDatos.ErroresServidor}) {
        // The index restarts with each band, so the first server row is shaded whatever the number
        // of client rows.
        for (qsizetype i = 0; i < banda->size(); ++i) {
            QTextDocument documento;
            // Set before the text is laid out, so that its fonts are measured at the device's
            // resolution and not the screen's.
            documento.documentLayout()->setPaintDevice(p.device());
            documento.setDefaultFont(Arial(kPuntosDetalle, false));
            documento.setDocumentMargin(0);
            // The log keeps CR LF between the messages of a row: one line each.
            QString html = banda->at(i);
            html.replace(u"\r\n"_s, u"<br>"_s);
            documento.setHtml(html);
            const double ancho = pagina.width() - 2 * relleno;
            documento.setTextWidth(ancho);
            // The size depends on the text width just set; asking for it also lays out the lines
            // that FinesDeLinea reads.
            const double alto = documento.size().height() + 2 * relleno;
            // A row that fits on a page is not split; a longer one (a run's log row gathers all
            // its messages) starts where it is and goes on over the next pages, cut between lines.
            if (alto <= finCuerpo - encabezado.bottom() && y + alto > finCuerpo && y > encabezado.bottom())
                nuevaPagina();
            // With a body from 100 to 900, a row 300 high at y 700 has moved to a new page by now,
            // while one 1000 high stays at 700 to be split.
            const QList<double> fines = FinesDeLinea(documento);
            const double fin = fines.isEmpty() ? 0 : fines.last();
            double desde = 0;
            // Each turn paints the slice from desde to corte. With lines ending at 20, 40 and 60
            // and room for 50, the first slice ends at 40 and the next page takes 40 to 60.
            do {
                const double disponible = finCuerpo - y - 2 * relleno;
                double corte = desde;
                for (const double f : fines)
                    if (f > desde && f <= desde + disponible)
                        corte = f;
                // Not even the next line fits. Below the top of the body a new page is tried
                // first; the continue goes to the loop's condition, which holds because fin is
                // past desde.
                if (corte <= desde && fin > desde) {
                    if (y > encabezado.bottom()) {
                        nuevaPagina();
                        continue;
                    }
                    corte = std::min(fin, desde + disponible); // one line taller than a page
                }
                const QRectF fila(pagina.left(), y, pagina.width(), corte - desde + 2 * relleno);
                // Odd-numbered lines (the first, the third...) are shaded.
                if (i % 2 == 0)
                    p.fillRect(fila, ColorBanda());
                p.save();
                // Moves the document up by what is already printed, so the slice starts at the top
                // of its row; drawContents clips the rest.
                p.translate(fila.left() + relleno, fila.top() + relleno - desde);
                documento.drawContents(&p, QRectF(0, desde, ancho, corte - desde));
                p.restore();
                y += fila.height();
                // The next slice starts exactly where this one was cut, so no line is lost or
                // repeated.
                desde = corte;
                if (desde < fin)
                    nuevaPagina();
            } while (desde < fin);
        }
    }
    p.end();
    return numero;
}

} // namespace kferrox
