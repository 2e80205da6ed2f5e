#include "components/qbe/QbeDibujo.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kferrox {

namespace {

QPixmap Dibujar(int lado, qreal escala)
{
    QPixmap pixmap(int(lado * escala), int(lado * escala));
    pixmap.setDevicePixelRatio(escala);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(lado / 20.0, lado / 20.0);

    // The table: a header band and three rows.
    const QRectF tabla(1.5, 2.5, 13, 11);
    p.setPen(QPen(QColor(0x3a, 0x5a, 0x8c), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(tabla, 1.5, 1.5);
    p.fillRect(QRectF(2, 3, 12, 3), QColor(0x5b, 0x8d, 0xd6));
    p.setPen(QPen(QColor(0xa8, 0xbc, 0xd8), 0.8));
    for (qreal y : {8.5, 11.0})
        p.drawLine(QPointF(2.5, y), QPointF(13.5, y));
    p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 13));

    // The glass.
    p.setPen(QPen(QColor(0x6b, 0x4a, 0x1e), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15.0, 15.0), QPointF(18.5, 18.5));
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1.4));
    p.setBrush(QColor(0xd8, 0xee, 0xff, 200));
    p.drawEllipse(QPointF(12.5, 12.5), 4.0, 4.0);
    p.setPen(QPen(Qt::white, 0.9, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(10.0, 10.0, 5.0, 5.0), 100 * 16, 70 * 16);
    return pixmap;
}

} // namespace

QIcon IconoQbe()
{
    QIcon icono;
    for (int lado : {16, 20, 24, 32})
        icono.addPixmap(Dibujar(lado, 1.0));
    icono.addPixmap(Dibujar(20, 2.0));
    return icono; // the disabled glyph is the platform's greyed rendering of this one
}

} // namespace kferrox
