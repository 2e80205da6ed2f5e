/*
 * Turns a node kind into a tree icon painted from vector shapes. IconoNodo finds the drawing
 * function for the kind, has Pintar run it at four pixel sizes and keeps the finished icon in a
 * static cache. The drawing functions share Hoja for a sheet, Renglones for its text lines and
 * Sello for a sheet with a coloured disc. Pen and brush stay set on the painter from one call to
 * the next, so each shape must set what it needs before drawing.
 */
#include "importer/IconosArbol.h"

#include "importer/RegistrosFerrox.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kferrox {

namespace {

// Everything is drawn on a 16 by 16 grid and scaled.
using Dibujo = void (*)(QPainter &);

// A sheet with its top right corner folded over. The outline cuts the corner off diagonally, and
// the flap is then painted into the cut in a lighter tone of the border.
void Hoja(QPainter &p, QRectF r, const QColor &borde, const QColor &fondo)
{
    // The fold takes 35% of the width in both directions: a sheet 9 units wide loses 3.15 units
    // along the top and down the right side.
    const qreal pliegue = r.width() * 0.35;
    QPainterPath hoja;
    hoja.moveTo(r.topLeft());
    hoja.lineTo(r.right() - pliegue, r.top());
    hoja.lineTo(r.right(), r.top() + pliegue);
    hoja.lineTo(r.bottomRight());
    hoja.lineTo(r.bottomLeft());
    hoja.closeSubpath();
    p.setPen(QPen(borde, 1));
    p.setBrush(fondo);
    p.drawPath(hoja);
    // The flap is left open on purpose: filling closes a path by itself, while the pen would draw
    // the diagonal a second time over the sheet's outline.
    QPainterPath esquina;
    esquina.moveTo(r.right() - pliegue, r.top());
    esquina.lineTo(r.right() - pliegue, r.top() + pliegue);
    esquina.lineTo(r.right(), r.top() + pliegue);
    p.setBrush(borde.lighter(160));
    p.drawPath(esquina);
}

// The first line lies 5.5 units below the top to clear the fold, the next ones 2.5 apart, and the
// last one ends 2 units early like the end of a paragraph. For a sheet starting at y 0.5, four
// lines fall at 6, 8.5, 11 and 13.5.
void Renglones(QPainter &p, QRectF r, const QColor &color, int cuantos)
{
    p.setPen(QPen(color, 1));
    for (int i = 0; i < cuantos; ++i) {
        const qreal y = r.top() + 5.5 + i * 2.5;
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2 - (i == cuantos - 1 ? 2 : 0), y));
    }
}

// Coordinates end in .5 where a straight edge should look sharp: a pen one unit wide centred on
// 1.5 covers exactly the pixel from 1 to 2 at size 16.
void Modulo(QPainter &p)
{
    p.setPen(QPen(QColor(0x9a, 0x6b, 0x12), 1));
    p.setBrush(QColor(0xf2, 0xc0, 0x4c));
    QPainterPath carpeta;
    carpeta.moveTo(1.5, 3.5);
    carpeta.lineTo(6, 3.5);
    carpeta.lineTo(7.5, 5);
    carpeta.lineTo(14.5, 5);
    carpeta.lineTo(14.5, 13.5);
    carpeta.lineTo(1.5, 13.5);
    carpeta.closeSubpath();
    p.drawPath(carpeta);
    p.setBrush(QColor(0xf8, 0xd8, 0x7a));
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
}

void Programa(QPainter &p)
{
    p.setPen(QPen(QColor(0x1f, 0x3a, 0x5f), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
    p.setBrush(QColor(0x2e, 0x6d, 0xb4));
    p.drawRect(QRectF(1.5, 2.5, 13, 3));
    p.setPen(QPen(QColor(0x8f, 0xa9, 0xc8), 1));
    p.drawLine(QPointF(4, 8.5), QPointF(12, 8.5));
    p.drawLine(QPointF(4, 10.5), QPointF(10, 10.5));
}

void Persona(QPainter &p)
{
    p.setPen(QPen(QColor(0x0b, 0x5e, 0x55), 1));
    p.setBrush(QColor(0x2a, 0x9d, 0x8f));
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    QPainterPath cuerpo;
    cuerpo.moveTo(2, 14.5);
    cuerpo.cubicTo(2, 9, 5, 8.5, 8, 8.5);
    cuerpo.cubicTo(11, 8.5, 14, 9, 14, 14.5);
    cuerpo.closeSubpath();
    p.drawPath(cuerpo);
}

// The sheets are painted from back to front, each 2 units further left and down, so the order of
// the calls decides which one lies on top. Only the front sheet carries text lines.
void CargaMasiva(QPainter &p)
{
    const QColor borde(0xa8, 0x4b, 0x0c);
    Hoja(p, QRectF(5.5, 0.5, 9, 11), borde, QColor(0xfd, 0xe3, 0xc8));
    Hoja(p, QRectF(3.5, 2.5, 9, 11), borde, QColor(0xfc, 0xd1, 0xa4));
    Hoja(p, QRectF(1.5, 4.5, 9, 11), borde, QColor(0xf4, 0xa2, 0x61));
    Renglones(p, QRectF(1.5, 4.5, 9, 11), borde, 3);
}

void TipoDocumento(QPainter &p)
{
    const QColor borde(0x3d, 0x4f, 0x66);
    Hoja(p, QRectF(2.5, 0.5, 11, 15), borde, QColor(0xe8, 0xee, 0xf6));
    Renglones(p, QRectF(2.5, 0.5, 11, 15), QColor(0x7d, 0x95, 0xb3), 4);
}

// The disc covers the sheet's lower right corner and its white rim separates the two. It is
// centred on (11.5, 11.5); callers draw their white mark there afterwards, or the disc would hide
// it.
void Sello(QPainter &p, const QColor &color)
{
    const QColor borde(0x5c, 0x64, 0x70);
    Hoja(p, QRectF(1.5, 0.5, 10, 14), borde, Qt::white);
    Renglones(p, QRectF(1.5, 0.5, 10, 14), QColor(0xb0, 0xb8, 0xc4), 3);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(color);
    p.drawEllipse(QRectF(7.5, 7.5, 8, 8));
}

void AnexoValido(QPainter &p)
{
    Sello(p, QColor(0x2e, 0x9e, 0x44));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(9.6, 11.6), QPointF(11.1, 13.1), QPointF(13.6, 10.1)}));
}

void AnexoRechazado(QPainter &p)
{
    Sello(p, QColor(0xd0, 0x31, 0x2d));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.8, 9.8), QPointF(13.2, 13.2));
    p.drawLine(QPointF(13.2, 9.8), QPointF(9.8, 13.2));
}

QPixmap Pintar(Dibujo dibujo, int lado)
{
    QPixmap pixmap(lado, lado);
    // A new pixmap has undefined contents, so it must be cleared before painting or the background
    // would show garbage.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit grid to the requested size: at 24 pixels each unit becomes 1.5 pixels, pen
    // widths included.
    p.scale(lado / 16.0, lado / 16.0);
    dibujo(p);
    return pixmap;
}

} // namespace

QIcon IconoNodo(int tipo)
{
    static const QHash<int, Dibujo> dibujos{
        {TipoNodo::Modulo, Modulo},
        {TipoNodo::Programa, Programa},
        {TipoNodo::AnexoValido, AnexoValido},
        {TipoNodo::Persona, Persona},
        {TipoNodo::AnexoRechazado, AnexoRechazado},
        {TipoNodo::CargaMasiva, CargaMasiva},
        {TipoNodo::TipoDocumento, TipoDocumento},
    };
    // Filled on first use and kept for the life of the program. There is no lock, and pixmaps
    // belong to the GUI thread, so calls must come from there.
    static QHash<int, QIcon> iconos;
    // A kind missing from the table yields a null pointer, which returns an empty icon before
    // anything is cached.
    const Dibujo dibujo = dibujos.value(tipo);
    if (!dibujo)
        return {};
    auto encontrado = iconos.find(tipo);
    if (encontrado == iconos.end()) {
        QIcon icono;
        // Several sizes are drawn so that Qt can pick a close one instead of stretching a single
        // bitmap.
        for (int lado : {16, 24, 32, 48})
            icono.addPixmap(Pintar(dibujo, lado));
        encontrado = iconos.insert(tipo, icono);
    }
    return *encontrado;
}

} // namespace kferrox
