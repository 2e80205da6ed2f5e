/*
 * Paints the suite's logo into a transparent pixmap: a rounded gradient ground, a circle with the
 * mark, and two lines of text. The measures derive from the requested size, mostly as shares of
 * its height, and the text is placed from where the circle ends.
 */
#include "framework/gnproce/GnProceGlifos.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

const QColor kAzul(31, 58, 95);
const QColor kAmarillo(255, 214, 92);

} // namespace

QPixmap LogoZelnor(const QSize &pTamano, qreal pEscala)
{
    // The buffer is in device pixels, while the ratio set next lets the painting below use logical
    // units: 185 by 48 at scale 2 gives 370 by 96 pixels.
    QPixmap imagen(pTamano * pEscala);
    imagen.setDevicePixelRatio(pEscala);
    imagen.fill(Qt::transparent);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF marco(0.5, 0.5, pTamano.width() - 1, pTamano.height() - 1);
    QLinearGradient fondo(marco.topLeft(), marco.bottomRight());
    fondo.setColorAt(0, QColor(31, 58, 95));
    fondo.setColorAt(1, QColor(54, 98, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(fondo);
    p.drawRoundedRect(marco, 6, 6);

    // The mark: a stylised Z in a yellow circle.
    const qreal lado = pTamano.height() - 12;
    const QRectF circulo(6, 6, lado, lado);
    p.setBrush(kAmarillo);
    p.drawEllipse(circulo);
    QPainterPath zeta;
    // For a height of 48, lado is 36 and the inset 9.72 a side, which leaves a box of 16.56 for
    // the strokes.
    const QRectF z = circulo.adjusted(lado * 0.27, lado * 0.27, -lado * 0.27, -lado * 0.27);
    zeta.moveTo(z.topLeft());
    zeta.lineTo(z.topRight());
    zeta.lineTo(z.bottomLeft());
    zeta.lineTo(z.bottomRight());
    p.setPen(QPen(kAzul, qMax(2.0, lado * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(zeta);

    QFont nombre(u"DejaVu Sans"_s);
    nombre.setBold(true);
    nombre.setPixelSize(int(pTamano.height() * 0.42));
    p.setFont(nombre);
    p.setPen(Qt::white);
    // At 185 by 48 the circle ends at 42, so the text starts at 50 and is 131 wide, ending 4 short
    // of the edge.
    const QRectF texto(circulo.right() + 8, 0, pTamano.width() - circulo.right() - 12,
                       pTamano.height() * 0.62);
    p.drawText(texto, Qt::AlignLeft | Qt::AlignBottom, u"ZelnoR"_s);
    QFont lema(u"DejaVu Sans"_s);
    lema.setPixelSize(int(pTamano.height() * 0.22));
    lema.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(lema);
    p.setPen(kAmarillo);
    p.drawText(QRectF(texto.left(), texto.bottom(), texto.width(), pTamano.height() * 0.3),
               Qt::AlignLeft | Qt::AlignTop, u"HCM"_s);
    return imagen;
}

} // namespace kferrox
