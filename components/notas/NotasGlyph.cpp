/*
 * Paints the notes' pictures with QPainter instead of loading them from files. Each public
 * function supplies a painting lambda, which goes to Dibujar directly for the 24-unit button glyph
 * or through Icono for the 16-unit icons. The lambdas work in those logical units and need not
 * know that the pixmap has twice as many pixels. Nothing is cached: each call paints a new
 * picture.
 */
#include "components/notas/NotasGlyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <functional>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

const QColor kTinta(0x3b, 0x4a, 0x5c);

// Draws at twice the size, so the picture stays sharp on high-density screens.
QPixmap Dibujar(int size, const std::function<void(QPainter &)> &draw)
{
    // A size of 24 gives 48 by 48 pixels, while the scale below lets draw go on using coordinates
    // from 0 to 24.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is changed and returned.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(2, 2);
        draw(painter);
    }
    // Set only after painting: a painter opened on a pixmap that already has the ratio would apply
    // it too, and the drawing would be scaled twice.
    pixmap.setDevicePixelRatio(2);
    return pixmap;
}

// A sheet of paper with a folded corner and ruled lines.
void Hoja(QPainter &p, const QColor &papel, const QColor &borde)
{
    // The outline cuts the top right corner from (16, 3) to (21, 8); the fold drawn next fills
    // that corner.
    QPainterPath hoja;
    hoja.moveTo(5, 3);
    hoja.lineTo(16, 3);
    hoja.lineTo(21, 8);
    hoja.lineTo(21, 23);
    hoja.lineTo(5, 23);
    hoja.closeSubpath();
    p.setPen(QPen(borde, 1.2));
    p.setBrush(papel);
    p.drawPath(hoja);
    QPainterPath pliegue;
    pliegue.moveTo(16, 3);
    pliegue.lineTo(16, 8);
    pliegue.lineTo(21, 8);
    // The fold is an open path: the fill closes it along the diagonal, whose edge the outline has
    // already drawn.
    p.setBrush(papel.darker(112));
    p.drawPath(pliegue);
    p.setPen(QPen(borde.lighter(150), 1.1));
    // Gives four lines, at 11, 14, 17 and 20; the first ends at 14, the rest at 18.
    for (int y = 11; y <= 20; y += 3)
        p.drawLine(QPointF(8, y), QPointF(y == 11 ? 14 : 18, y));
}

QIcon Icono(const std::function<void(QPainter &)> &draw)
{
    // Callers draw in a square of 16 units, with its centre at (8, 8).
    return QIcon(Dibujar(16, draw));
}

// The triangle is 5 units wide from x, runs from 3.5 to 12.5 in height and has its tip at 8, the
// middle of the icon. It takes the pen and brush already set on the painter.
void Triangulo(QPainter &p, bool izquierda, qreal x)
{
    QPolygonF t;
    if (izquierda)
        t << QPointF(x + 5, 3.5) << QPointF(x, 8) << QPointF(x + 5, 12.5);
    else
        t << QPointF(x, 3.5) << QPointF(x + 5, 8) << QPointF(x, 12.5);
    p.drawPolygon(t);
}

} // namespace

QPixmap GlyphNotas(const QString &resourceName)
{
    // The comparison ignores case, and any name other than this one gives the plain sheet.
    const bool conNotas = resourceName.compare(u"NOTASB"_s, Qt::CaseInsensitive) == 0;
    return Dibujar(24, [conNotas](QPainter &p) {
        if (!conNotas) {
            Hoja(p, QColor(0xf4, 0xf6, 0xf8), QColor(0x8a, 0x96, 0xa3));
            return;
        }
        Hoja(p, QColor(0xff, 0xe9, 0x8a), QColor(0xa0, 0x78, 0x10));
        // A red mark: there is something to read.
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(QColor(0xd6, 0x3b, 0x2f));
        // Centre 18.5 plus radius 4.5 reaches 23, and half the pen adds 0.6, so the mark stays
        // within the 24 units.
        p.drawEllipse(QPointF(18.5, 18.5), 4.5, 4.5);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18.5, 16.2), QPointF(18.5, 18.9));
        // The round cap turns this single point into a dot as wide as the pen.
        p.drawPoint(QPointF(18.5, 21));
    });
}

QIcon IconoPrioridad(int prioridad)
{
    // Any code other than 0 and 1 falls to the last colour, negative ones included.
    const QColor color = prioridad == 0   ? QColor(0xd6, 0x3b, 0x2f)
                         : prioridad == 1 ? QColor(0xe8, 0xa3, 0x17)
                                          : QColor(0x3c, 0x9a, 0x4a);
    return Icono([color](QPainter &p) {
        p.setPen(QPen(color.darker(130), 1));
        p.setBrush(color);
        p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
    });
}

QIcon IconoNavegador(TNotaNavegador::TBoton button)
{
    return Icono([button](QPainter &p) {
        // The solid symbols are filled without an outline; the pencil, tick and cross set their
        // own pen in their case.
        p.setPen(Qt::NoPen);
        p.setBrush(kTinta);
        switch (button) {
        case TNotaNavegador::nbFirst:
            p.drawRect(QRectF(3, 3.5, 1.8, 9));
            Triangulo(p, true, 6);
            break;
        case TNotaNavegador::nbPrior:
            Triangulo(p, true, 5);
            break;
        case TNotaNavegador::nbNext:
            Triangulo(p, false, 6);
            break;
        // Mirrors nbFirst about the centre at 8: its bar from 3 to 4.8 becomes 11.2 to 13, and its
        // triangle from 6 to 11 becomes 5 to 10.
        case TNotaNavegador::nbLast:
            Triangulo(p, false, 5);
            p.drawRect(QRectF(11.2, 3.5, 1.8, 9));
            break;
        case TNotaNavegador::nbInsert:
            // Both bars are centred on 8 and span 2.5 to 13.5, which makes an even plus sign.
            p.drawRect(QRectF(7, 2.5, 2, 11));
            p.drawRect(QRectF(2.5, 7, 11, 2));
            break;
        case TNotaNavegador::nbDelete:
            p.drawRect(QRectF(2.5, 7, 11, 2));
            break;
        case TNotaNavegador::nbEdit: {
            p.setPen(QPen(kTinta, 1.1));
            p.setBrush(QColor(0xf2, 0xc1, 0x4e));
            QPolygonF lapiz;
            lapiz << QPointF(3, 13) << QPointF(4, 10) << QPointF(11, 3) << QPointF(13, 5) << QPointF(6, 12);
            p.drawPolygon(lapiz);
            break;
        }
        case TNotaNavegador::nbPost:
            p.setPen(QPen(QColor(0x2e, 0x8b, 0x3e), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF() << QPointF(3, 8.5) << QPointF(6.5, 12) << QPointF(13, 4));
            break;
        case TNotaNavegador::nbCancel:
            p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 2.2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
            break;
        }
    });
}

QIcon IconoCuadricula()
{
    return Icono([](QPainter &p) {
        p.setPen(QPen(kTinta, 1));
        p.setBrush(Qt::white);
        // A pen one unit wide centred on 2.5 covers 2 to 3, which is whole pixels at double size,
        // so the lines stay crisp.
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.drawLine(QPointF(2.5, 6), QPointF(13.5, 6));
        p.drawLine(QPointF(2.5, 9.5), QPointF(13.5, 9.5));
        p.drawLine(QPointF(6.5, 2.5), QPointF(6.5, 13.5));
    });
}

QIcon IconoImprimir()
{
    return Icono([](QPainter &p) {
        p.setPen(QPen(kTinta, 1));
        p.setBrush(Qt::white);
        // The drawing order gives the depth: the body covers the lower edge of this sheet, and the
        // printed page goes over the body.
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(0x9a, 0xa7, 0xb5));
        p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10, 7, 4.5));
    });
}

QIcon IconoAbrir()
{
    return Icono([](QPainter &p) {
        p.setPen(QPen(QColor(0x9a, 0x6b, 0x12), 1));
        p.setBrush(QColor(0xf2, 0xc1, 0x4e));
        QPolygonF carpeta;
        // The step from (6, 4) to (7.5, 5.5) forms the folder's tab; drawPolygon closes the last
        // side.
        carpeta << QPointF(1.5, 4) << QPointF(6, 4) << QPointF(7.5, 5.5) << QPointF(14.5, 5.5)
                << QPointF(14.5, 13.5) << QPointF(1.5, 13.5);
        p.drawPolygon(carpeta);
    });
}

} // namespace kferrox
