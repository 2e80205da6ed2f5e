/*
 * Draws four button pictures with QPainter and returns each as a QIcon holding a normal and a
 * disabled pixmap per size. Each public function passes Pintar a drawing routine, which Pintar
 * runs once for every size and state. The routines give coordinates and pen widths as fractions of
 * the side, so one description serves 16 to 48 pixels. The state only selects colours; the shape
 * stays the same.
 */
#include "components/lookup/LupaGlifos.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include <functional>

namespace kferrox {

namespace {

using Dibujo = std::function<void(QPainter &p, qreal lado, bool habilitado)>;

// Each picture at the sizes buttons ask for, drawn again for the disabled state rather than
// greyed by the style, as the two-glyph bitmaps of the platform are.
QIcon Pintar(const Dibujo &dibujo)
{
    QIcon icono;
    for (int lado : {16, 20, 24, 32, 48}) {
        for (bool habilitado : {true, false}) {
            QPixmap imagen(lado, lado);
            // A new pixmap has undefined contents, so it is cleared before anything is painted on
            // it.
            imagen.fill(Qt::transparent);
            QPainter p(&imagen);
            p.setRenderHint(QPainter::Antialiasing);
            dibujo(p, lado, habilitado);
            // Painting must end before the pixmap is copied into the icon.
            p.end();
            icono.addPixmap(imagen, habilitado ? QIcon::Normal : QIcon::Disabled);
        }
    }
    return icono;
}

QColor Gris(int nivel)
{
    return QColor(nivel, nivel, nivel);
}

} // namespace

QIcon GlifoKPField()
{
    return Pintar([](QPainter &p, qreal s, bool habilitado) {
        // At side 16 the lens has its centre at 6.4 and a radius of 4.32 pixels.
        const QPointF centro(0.40 * s, 0.40 * s);
        const qreal radio = 0.27 * s;

        // Handle first, so the rim covers its end.
        QPen mango(habilitado ? QColor(0x5a, 0x36, 0x14) : Gris(150), 0.18 * s, Qt::SolidLine, Qt::RoundCap);
        p.setPen(mango);
        p.drawLine(QPointF(0.62 * s, 0.62 * s), QPointF(0.88 * s, 0.88 * s));
        mango.setColor(habilitado ? QColor(0xa8, 0x6c, 0x32) : Gris(190));
        mango.setWidthF(0.09 * s);
        p.setPen(mango);
        p.drawLine(QPointF(0.64 * s, 0.64 * s), QPointF(0.86 * s, 0.86 * s));

        // The gradient starts up and to the left of the lens centre, which puts the light on the
        // same side as the glint.
        QRadialGradient vidrio(centro - QPointF(0.08 * s, 0.08 * s), radio * 1.3);
        vidrio.setColorAt(0, habilitado ? QColor(0xf4, 0xfa, 0xff) : Gris(245));
        vidrio.setColorAt(1, habilitado ? QColor(0x8e, 0xc2, 0xea) : Gris(200));
        p.setBrush(vidrio);
        // The minimum keeps the rim visible when small: at 16 pixels 0.09 of the side is 1.44, so
        // 1.5 is used.
        p.setPen(QPen(habilitado ? QColor(0x24, 0x3f, 0x5c) : Gris(130), qMax(1.5, 0.09 * s)));
        p.drawEllipse(centro, radio, radio);

        // A glint on the glass.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, habilitado ? 220 : 160), qMax(1.0, 0.05 * s), Qt::SolidLine,
                      Qt::RoundCap));
        const qreal brillo = radio * 0.62;
        // Qt takes arc angles in sixteenths of a degree, counterclockwise from three o'clock: this
        // one runs from 100 to 170 degrees, the upper left.
        p.drawArc(QRectF(centro.x() - brillo, centro.y() - brillo, 2 * brillo, 2 * brillo), 100 * 16,
                  70 * 16);
    });
}

QIcon GlifoAceptar()
{
    return Pintar([](QPainter &p, qreal s, bool habilitado) {
        QPainterPath marca;
        marca.moveTo(0.16 * s, 0.54 * s);
        marca.lineTo(0.40 * s, 0.78 * s);
        marca.lineTo(0.86 * s, 0.24 * s);
        // The same path is stroked twice, wide and dark, then narrow and light, leaving a dark
        // edge of (0.20 - 0.11) / 2 = 0.045 of the side.
        p.setPen(QPen(habilitado ? QColor(0x1f, 0x5e, 0x2a) : Gris(140), 0.20 * s, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(marca);
        p.setPen(QPen(habilitado ? QColor(0x3c, 0xa8, 0x4c) : Gris(190), 0.11 * s, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(marca);
    });
}

QIcon GlifoCancelar()
{
    return Pintar([](QPainter &p, qreal s, bool habilitado) {
        // Both bars get the dark stroke before either gets the light one; finishing one bar first
        // would let the other's dark edge cut across it.
        for (const auto &[color, ancho] :
             {std::pair{habilitado ? QColor(0x8a, 0x1c, 0x12) : Gris(140), 0.20},
              std::pair{habilitado ? QColor(0xe0, 0x4a, 0x3a) : Gris(190), 0.11}}) {
            p.setPen(QPen(color, ancho * s, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0.24 * s, 0.24 * s), QPointF(0.76 * s, 0.76 * s));
            p.drawLine(QPointF(0.76 * s, 0.24 * s), QPointF(0.24 * s, 0.76 * s));
        }
    });
}

QIcon GlifoAyuda()
{
    return Pintar([](QPainter &p, qreal s, bool habilitado) {
        p.setPen(QPen(habilitado ? QColor(0x1b, 0x4a, 0x8a) : Gris(130), qMax(1.0, 0.06 * s)));
        p.setBrush(habilitado ? QColor(0x3a, 0x7b, 0xd0) : Gris(185));
        p.drawEllipse(QRectF(0.08 * s, 0.08 * s, 0.84 * s, 0.84 * s));
        QFont letra(QStringLiteral("DejaVu Sans"));
        letra.setBold(true);
        // Pixel size, not point size, ties the letter to the picture instead of the screen
        // resolution: side 16 gives 9, side 48 gives 29.
        letra.setPixelSize(qMax(8, int(0.62 * s)));
        p.setFont(letra);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("?"));
    });
}

} // namespace kferrox
