#include "reports/rpterrores/URptErrores.h"

#include "core/TDateTime.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextDocument>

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
    return mm * p.device()->logicalDpiX() / 25.4;
}

constexpr double kPuntosDetalle = 9;

} // namespace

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
    return FDatos.Titulo.trimmed().isEmpty() ? u"Reporte Errores"_s : FDatos.Titulo;
}

QString TRptErrores::NombreArchivo() const
{
    return u"ReporteErrores.pdf"_s;
}

double TRptErrores::EncabezadoAltura(QPainter &p) const
{
    // The company name and three lines of 11 points; never shorter than the logo's box.
    double alto = QFontMetricsF(Arial(13, true), p.device()).height();
    alto += 3 * QFontMetricsF(Arial(11, true), p.device()).height();
    return std::max(alto, Mm(p, 22)) + Mm(p, 3);
}

void TRptErrores::PintarEncabezado(QPainter &p, const QRectF &area, int pagina) const
{
    const double logo = Mm(p, 25);
    const QRectF cajaLogo(area.left(), area.top(), logo, area.height() - Mm(p, 3));
    QImage imagen;
    if (!FDatos.Logo.isEmpty() && imagen.loadFromData(FDatos.Logo)) {
        const QSizeF tamano = QSizeF(imagen.size()).scaled(cajaLogo.size(), Qt::KeepAspectRatio);
        const QRectF destino(cajaLogo.center() - QPointF(tamano.width() / 2, tamano.height() / 2), tamano);
        p.drawImage(destino, imagen);
    }
    const double derecha = Mm(p, 40);
    QRectF textos(cajaLogo.right() + Mm(p, 3), area.top(), area.width() - logo - derecha - Mm(p, 6), 0);
    auto linea = [&](double puntos, const QString &texto) {
        p.setFont(Arial(puntos, true));
        const double alto = QFontMetricsF(p.font(), p.device()).height();
        textos.setHeight(alto);
        p.drawText(textos, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, texto);
        textos.translate(0, alto);
    };
    linea(13, FDatos.NomEmpr);
    linea(11, u"NIT: "_s + FDatos.NitEmpr);
    linea(11, FDatos.Titulo);
    linea(11, FDatos.Definicion);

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
    if (!p.begin(&pDispositivo))
        return 0;
    // The painter starts at the top left corner inside the margins.
    const QRect margenes = pDispositivo.pageLayout().paintRectPixels(pDispositivo.logicalDpiX());
    const QRectF pagina(0, 0, margenes.width(), margenes.height());
    const double altoEncabezado = EncabezadoAltura(p);
    const double altoPie = QFontMetricsF(Arial(11, false), p.device()).height() + Mm(p, 2);
    const QRectF encabezado(pagina.left(), pagina.top(), pagina.width(), altoEncabezado);
    const QRectF pie(pagina.left(), pagina.bottom() - altoPie, pagina.width(), altoPie);
    const double finCuerpo = pie.top() - Mm(p, 1);

    int numero = 1;
    double y = encabezado.bottom();
    PintarEncabezado(p, encabezado, numero);
    PintarPie(p, pie);
    auto nuevaPagina = [&] {
        pDispositivo.newPage();
        ++numero;
        PintarEncabezado(p, encabezado, numero);
        PintarPie(p, pie);
        y = encabezado.bottom();
    };
    const double relleno = Mm(p, 0.8);
    for (const QStringList *banda : {&FDatos.ErroresCliente, &FDatos.ErroresServidor}) {
        for (qsizetype i = 0; i < banda->size(); ++i) {
            QTextDocument documento;
            documento.documentLayout()->setPaintDevice(p.device());
            documento.setDefaultFont(Arial(kPuntosDetalle, false));
            documento.setDocumentMargin(0);
            // The log keeps CR LF between the messages of a row: one line each.
            QString html = banda->at(i);
            html.replace(u"\r\n"_s, u"<br>"_s);
            documento.setHtml(html);
            documento.setTextWidth(pagina.width() - 2 * relleno);
            const double alto = documento.size().height() + 2 * relleno;
            if (y + alto > finCuerpo && y > encabezado.bottom())
                nuevaPagina();
            const QRectF fila(pagina.left(), y, pagina.width(), alto);
            // Odd-numbered lines (the first, the third...) are shaded.
            if (i % 2 == 0)
                p.fillRect(fila, ColorBanda());
            p.save();
            p.translate(fila.left() + relleno, fila.top() + relleno);
            documento.drawContents(&p);
            p.restore();
            y += alto;
        }
    }
    p.end();
    return numero;
}

} // namespace kferrox
