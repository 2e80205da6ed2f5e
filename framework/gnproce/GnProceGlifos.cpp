#include "framework/gnproce/GnProceGlifos.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

using Dibujo = std::function<void(QPainter &, bool habilitado)>;

const QColor kAzul(31, 58, 95);
const QColor kAmarillo(255, 214, 92);

QColor Tono(const QColor &color, bool habilitado)
{
    if (habilitado)
        return color;
    const int gris = qGray(color.rgb());
    return QColor(gris, gris, gris).lighter(130);
}

QPixmap Pintar(const Dibujo &dibujo, bool habilitado)
{
    const qreal escala = 2.0; // sharp on high-density screens too
    QPixmap imagen(QSize(kLadoGlifo, kLadoGlifo) * escala);
    imagen.setDevicePixelRatio(escala);
    imagen.fill(Qt::transparent);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    dibujo(p, habilitado);
    return imagen;
}

// A sheet of paper with lines; with notes, a yellow sticky note on it.
void Notas(QPainter &p, bool habilitado, bool conNotas)
{
    p.setPen(QPen(Tono(kAzul, habilitado), 1.4));
    p.setBrush(Tono(Qt::white, habilitado));
    p.drawRoundedRect(QRectF(6, 3.5, 16, 21), 2, 2);
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(9, 9 + i * 4), QPointF(19, 9 + i * 4));
    if (conNotas) {
        p.setPen(QPen(Tono(QColor(176, 120, 0), habilitado), 1.2));
        p.setBrush(Tono(kAmarillo, habilitado));
        QPainterPath nota;
        nota.moveTo(14, 14);
        nota.lineTo(25, 14);
        nota.lineTo(25, 21);
        nota.lineTo(21, 25);
        nota.lineTo(14, 25);
        nota.closeSubpath();
        p.drawPath(nota);
    }
}

// A list with a magnifying glass: the list of values.
void Lupa(QPainter &p, bool habilitado)
{
    p.setPen(QPen(Tono(kAzul, habilitado), 1.4));
    p.setBrush(Tono(Qt::white, habilitado));
    p.drawRect(QRectF(3.5, 4.5, 14, 17));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(6, 9 + i * 4), QPointF(15, 9 + i * 4));
    p.setPen(QPen(Tono(QColor(40, 40, 40), habilitado), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20.5, 20.5), QPointF(25, 25));
    p.setPen(QPen(Tono(kAzul, habilitado), 2));
    p.setBrush(Tono(QColor(200, 225, 255), habilitado));
    p.drawEllipse(QPointF(17, 17), 5, 5);
}

// A funnel over a grid: query by example.
void Qbe(QPainter &p, bool habilitado)
{
    p.setPen(QPen(Tono(kAzul, habilitado), 1.2));
    p.setBrush(Tono(Qt::white, habilitado));
    p.drawRect(QRectF(3.5, 12.5, 21, 12));
    p.drawLine(QPointF(3.5, 16.5), QPointF(24.5, 16.5));
    p.drawLine(QPointF(10.5, 12.5), QPointF(10.5, 24.5));
    p.drawLine(QPointF(17.5, 12.5), QPointF(17.5, 24.5));
    QPainterPath embudo;
    embudo.moveTo(7, 3);
    embudo.lineTo(21, 3);
    embudo.lineTo(15.5, 10);
    embudo.lineTo(15.5, 14);
    embudo.lineTo(12.5, 15.5);
    embudo.lineTo(12.5, 10);
    embudo.closeSubpath();
    p.setBrush(Tono(QColor(230, 120, 20), habilitado));
    p.setPen(QPen(Tono(QColor(120, 60, 0), habilitado), 1));
    p.drawPath(embudo);
}

// A calendar leaf.
void Fecha(QPainter &p, bool habilitado)
{
    p.setPen(QPen(Tono(kAzul, habilitado), 1.4));
    p.setBrush(Tono(Qt::white, habilitado));
    p.drawRoundedRect(QRectF(4.5, 6.5, 19, 17), 2, 2);
    p.setBrush(Tono(QColor(200, 40, 40), habilitado));
    p.drawRect(QRectF(4.5, 6.5, 19, 5));
    p.drawLine(QPointF(9, 4), QPointF(9, 8));
    p.drawLine(QPointF(19, 4), QPointF(19, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(Tono(kAzul, habilitado));
    for (int fila = 0; fila < 2; ++fila)
        for (int col = 0; col < 4; ++col)
            p.drawRect(QRectF(7 + col * 4, 14 + fila * 4, 2.5, 2.5));
}

Dibujo DibujoDe(const QString &nombre)
{
    const QString clave = nombre.toUpper();
    if (clave == u"NOTAS")
        return [](QPainter &p, bool h) { Notas(p, h, false); };
    if (clave == u"NOTASB")
        return [](QPainter &p, bool h) { Notas(p, h, true); };
    if (clave == u"KPFIELD")
        return Lupa;
    if (clave == u"QBE")
        return Qbe;
    if (clave == u"FECHA")
        return Fecha;
    return {};
}

} // namespace

QIcon GlifoRecurso(const QString &pStNombre)
{
    const Dibujo dibujo = DibujoDe(pStNombre);
    if (!dibujo)
        return QIcon();
    QIcon icono;
    icono.addPixmap(Pintar(dibujo, true), QIcon::Normal);
    icono.addPixmap(Pintar(dibujo, false), QIcon::Disabled);
    return icono;
}

QPixmap LogoZelnor(const QSize &pTamano, qreal pEscala)
{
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
