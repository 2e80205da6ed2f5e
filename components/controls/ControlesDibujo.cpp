/*
 * Draws the controls' icons with QPainter instead of loading image files. Each picture is a
 * function that paints in 16 by 16 coordinates, and IconoDibujado runs it once per size and pixel
 * ratio to fill a QIcon. IconoNavegador looks its picture up by name in a table built once, while
 * IconoFecha passes its own directly. Triangulo and Barra are the shapes that the four movement
 * buttons share.
 */
#include "components/controls/ControlesDibujo.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace kferrox {

using namespace Qt::StringLiterals;

// Draws on a 16 by 16 canvas at several sizes and pixel ratios.
QIcon IconoDibujado(const std::function<void(QPainter &)> &dibujo, std::initializer_list<int> lados)
{
    QIcon icono;
    for (int lado : lados) {
        for (qreal escala : {1.0, 2.0}) {
            // For side 20 at ratio 2 the pixmap has 40 pixels but still measures 20 units to the
            // painter. The scale of 20 / 16 = 1.25 then stretches the canvas over it; the ratio
            // must not be multiplied in again.
            QPixmap pixmap(int(lado * escala), int(lado * escala));
            pixmap.setDevicePixelRatio(escala);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(lado / 16.0, lado / 16.0);
            dibujo(p);
            // Painting has to end before the pixmap is handed to the icon.
            p.end();
            icono.addPixmap(pixmap);
        }
    }
    return icono;
}

namespace {

using TDibujo = std::function<void(QPainter &)>;

const QColor kAzul(0x2f, 0x7d, 0xbb);
const QColor kAzulOscuro(0x1d, 0x4f, 0x7a);
const QColor kVerde(0x2e, 0x9e, 0x4f);
const QColor kRojo(0xc8, 0x3a, 0x32);

// x is the left edge whichever way the triangle points: it spans x to x + 5 and is centred on y =
// 8, the middle of the canvas.
void Triangulo(QPainter &p, qreal x, bool izquierda)
{
    QPainterPath path;
    if (izquierda) {
        path.moveTo(x + 5, 3.5);
        path.lineTo(x, 8);
        path.lineTo(x + 5, 12.5);
    } else {
        path.moveTo(x, 3.5);
        path.lineTo(x + 5, 8);
        path.lineTo(x, 12.5);
    }
    path.closeSubpath();
    p.setPen(QPen(kAzulOscuro, 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kAzul);
    p.drawPath(path);
}

void Barra(QPainter &p, qreal x)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kAzulOscuro);
    p.drawRoundedRect(QRectF(x, 3.5, 1.8, 9), 0.6, 0.6);
}

QHash<QString, TDibujo> DibujosNavegador()
{
    QHash<QString, TDibujo> d;
    // The bar covers 3.5 to 5.3 and the triangle 6.5 to 11.5, so a gap of 1.2 remains. ULTIMO
    // mirrors the order with the same gap.
    d.insert(u"PRIMERO"_s, [](QPainter &p) {
        Barra(p, 3.5);
        Triangulo(p, 6.5, true);
    });
    d.insert(u"ANTERIOR"_s, [](QPainter &p) { Triangulo(p, 5.5, true); });
    d.insert(u"PROXIMO"_s, [](QPainter &p) { Triangulo(p, 5.5, false); });
    d.insert(u"ULTIMO"_s, [](QPainter &p) {
        Triangulo(p, 4.5, false);
        Barra(p, 10.7);
    });
    d.insert(u"INSERTAR"_s, [](QPainter &p) {
        p.setPen(QPen(kVerde, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 3.5), QPointF(8, 12.5));
        p.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
    });
    d.insert(u"BORRAR"_s, [](QPainter &p) {
        p.setPen(QPen(kRojo, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 8), QPointF(12.5, 8));
    });
    d.insert(u"EDITAR"_s, [](QPainter &p) {
        // A pencil across the canvas.
        p.translate(8, 8);
        // With the origin at the centre and the axes turned, the pencil can be drawn lying flat,
        // its tip at x = 6.2. The transform is not undone, as each pixmap gets a new painter.
        p.rotate(-45);
        p.setPen(QPen(QColor(0x6b, 0x4a, 0x1e), 0.7));
        p.setBrush(QColor(0xf2, 0xb6, 0x3c));
        p.drawRect(QRectF(-4.5, -1.6, 8, 3.2));
        p.setBrush(QColor(0xf5, 0xde, 0xb3));
        QPainterPath punta;
        punta.moveTo(3.5, -1.6);
        punta.lineTo(6.2, 0);
        punta.lineTo(3.5, 1.6);
        punta.closeSubpath();
        p.drawPath(punta);
        p.setBrush(QColor(0xe0, 0x7b, 0x8a));
        p.drawRect(QRectF(-6, -1.6, 1.5, 3.2));
    });
    d.insert(u"APLICAR"_s, [](QPainter &p) {
        p.setPen(QPen(kVerde, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath marca;
        marca.moveTo(3.2, 8.5);
        marca.lineTo(6.6, 11.8);
        marca.lineTo(12.8, 4.2);
        p.drawPath(marca);
    });
    d.insert(u"CANCELAR"_s, [](QPainter &p) {
        p.setPen(QPen(kRojo, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.2, 4.2), QPointF(11.8, 11.8));
        p.drawLine(QPointF(11.8, 4.2), QPointF(4.2, 11.8));
    });
    d.insert(u"REFRESCAR"_s, [](QPainter &p) {
        p.setPen(QPen(kAzul, 1.9, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one
        // runs from 40 to 320 degrees and leaves an 80-degree gap on the right; the arrowhead sits
        // on its 40-degree end.
        p.drawArc(QRectF(3.5, 3.5, 9, 9), 40 * 16, 280 * 16);
        QPainterPath flecha;
        flecha.moveTo(13.6, 2.6);
        flecha.lineTo(13.2, 7.0);
        flecha.lineTo(9.0, 5.6);
        flecha.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kAzul);
        p.drawPath(flecha);
    });
    return d;
}

} // namespace

QIcon IconoFecha()
{
    return IconoDibujado(
        [](QPainter &p) {
            p.setPen(QPen(QColor(0x55, 0x55, 0x55), 0.8));
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(1.5, 2.5, 13, 12), 1.5, 1.5);
            p.setPen(Qt::NoPen);
            p.setBrush(kRojo);
            p.drawRoundedRect(QRectF(1.9, 2.9, 12.2, 3.4), 1.2, 1.2);
            p.setBrush(QColor(0x44, 0x44, 0x44));
            p.drawRoundedRect(QRectF(4, 1, 1.6, 3.2), 0.6, 0.6);
            p.drawRoundedRect(QRectF(10.4, 1, 1.6, 3.2), 0.6, 0.6);
            p.setBrush(QColor(0x9a, 0x9a, 0x9a));
            for (int fila = 0; fila < 3; ++fila)
                for (int col = 0; col < 4; ++col)
                    p.drawRect(QRectF(3.2 + col * 2.6, 7.4 + fila * 2.2, 1.6, 1.4));
            p.setBrush(kAzul);
            // Painted over the grey cell in column 2, row 1, at (8.4, 9.6), so it must follow the
            // grid and use the same steps.
            p.drawRect(QRectF(3.2 + 2 * 2.6, 7.4 + 2.2, 1.6, 1.4)); // today
        },
        {16, 20, 24});
}

QIcon IconoNavegador(const QString &pStRecurso)
{
    // Built on the first call and kept; the icon itself is drawn anew on each call.
    static const QHash<QString, TDibujo> kDibujos = DibujosNavegador();
    if (!pStRecurso.startsWith(u"dbn_"))
        return QIcon();
    // The four characters of the prefix are dropped, so "dbn_EDITAR" looks up "EDITAR". The match
    // is case-sensitive.
    const auto dibujo = kDibujos.constFind(pStRecurso.mid(4));
    return dibujo == kDibujos.cend() ? QIcon() : IconoDibujado(*dibujo, {16, 12});
}

} // namespace kferrox
