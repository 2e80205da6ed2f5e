/*
 * Paints the pictures of the query-by-example button and its dialog with QPainter. IconoQbe
 * renders one drawing at several sizes, and BannerQbe places that icon on a gradient beside two
 * texts. IconoDialogo looks a name up in a table of drawing functions, built on first use, and
 * hands the function to IconoDibujado. The dialog drawings share one blue and keep their
 * coordinates within a box of 16 by 16.
 */
#include "components/qbe/QbeDibujo.h"

#include "components/controls/ControlesDibujo.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Draws at `lado` logical pixels on a pixmap of lado * escala real ones: 20 at scale 2 gives 40 by
// 40 pixels that still measure 20 on screen.
QPixmap Dibujar(int lado, qreal escala)
{
    QPixmap pixmap(int(lado * escala), int(lado * escala));
    pixmap.setDevicePixelRatio(escala);
    // A new pixmap has undefined contents, so it is cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes are laid out on a grid of 20 units; a side of 32 enlarges them by 1.6.
    p.scale(lado / 20.0, lado / 20.0);

    // The table: a header band and three rows.
    const QRectF tabla(1.5, 2.5, 13, 11);
    p.setPen(QPen(QColor(0x3a, 0x5a, 0x8c), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(tabla, 1.5, 1.5);
    p.fillRect(QRectF(2, 3, 12, 3), QColor(0x5b, 0x8d, 0xd6));
    p.setPen(QPen(QColor(0xa8, 0xbc, 0xd8), 0.8));
    // The two lines split the space under the header band, from 6 to 13.5, into the three rows.
    for (qreal y : {8.5, 11.0})
        p.drawLine(QPointF(2.5, y), QPointF(13.5, y));
    p.drawLine(QPointF(6.5, 6.5), QPointF(6.5, 13));

    // The glass.
    p.setPen(QPen(QColor(0x6b, 0x4a, 0x1e), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15.0, 15.0), QPointF(18.5, 18.5));
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1.4));
    // The glass is slightly transparent, so the table drawn before it shows through.
    p.setBrush(QColor(0xd8, 0xee, 0xff, 200));
    p.drawEllipse(QPointF(12.5, 12.5), 4.0, 4.0);
    p.setPen(QPen(Qt::white, 0.9, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree, counterclockwise from three o'clock: from 100 to 170
    // degrees, the gleam falls at the upper left.
    p.drawArc(QRectF(10.0, 10.0, 5.0, 5.0), 100 * 16, 70 * 16);
    return pixmap;
}

using TDibujo = std::function<void(QPainter &)>;

const QColor kAzul(0x2f, 0x7c, 0xbb);

void Flecha(QPainter &p, bool arriba)
{
    QPainterPath path;
    if (arriba) {
        path.moveTo(3, 10.5);
        path.lineTo(8, 4.5);
        path.lineTo(13, 10.5);
    } else {
        path.moveTo(3, 5.5);
        path.lineTo(8, 11.5);
        path.lineTo(13, 5.5);
    }
    path.closeSubpath();
    p.setPen(QPen(kAzul.darker(140), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kAzul);
    p.drawPath(path);
}

// A sheet with its upper right corner cut, from (10, 1.5) to (12.5, 4). `color` sets the text
// lines and, darkened, the outline.
void Documento(QPainter &p, const QColor &color)
{
    QPainterPath hoja;
    hoja.moveTo(3.5, 1.5);
    hoja.lineTo(10, 1.5);
    hoja.lineTo(12.5, 4);
    hoja.lineTo(12.5, 14.5);
    hoja.lineTo(3.5, 14.5);
    hoja.closeSubpath();
    p.setPen(QPen(color.darker(150), 0.8));
    p.setBrush(Qt::white);
    p.drawPath(hoja);
    p.setPen(QPen(color, 1.1));
    for (qreal y : {5.5, 8.0, 10.5})
        p.drawLine(QPointF(5.2, y), QPointF(10.8, y));
}

// Maps a picture's name to the function that draws it. Names are compared with their case, so a
// new picture needs an entry whose key matches the caller's spelling exactly.
QHash<QString, TDibujo> DibujosDialogo()
{
    QHash<QString, TDibujo> d;
    d.insert(u"ORDENAR"_s, [](QPainter &p) {
        p.setPen(QPen(QColor(0x44, 0x44, 0x44), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2, 4), QPointF(9, 4));
        p.drawLine(QPointF(2, 8), QPointF(7, 8));
        p.drawLine(QPointF(2, 12), QPointF(5, 12));
        p.setPen(QPen(kAzul, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(12, 2.5), QPointF(12, 13));
        p.drawLine(QPointF(9.5, 10.5), QPointF(12, 13.2));
        p.drawLine(QPointF(14.5, 10.5), QPointF(12, 13.2));
    });
    d.insert(u"LIMPIAR"_s, [](QPainter &p) {
        // The origin moves to the centre of the box before the turn, so the two blocks tilt about
        // that point. The painter is left turned; shapes added after this use the tilted axes.
        p.translate(8, 8);
        p.rotate(-40);
        p.setPen(QPen(QColor(0x80, 0x40, 0x50), 0.8));
        p.setBrush(QColor(0xf0, 0x8c, 0xa0));
        p.drawRoundedRect(QRectF(-1, -3, 6.5, 6), 1, 1);
        p.setBrush(QColor(0xe8, 0xe8, 0xf0));
        p.drawRoundedRect(QRectF(-6, -3, 5, 6), 1, 1);
    });
    d.insert(u"AYUDA"_s, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAzul);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setBold(true);
        // A size in pixels follows the painter's scale, whereas one in points would also depend on
        // the screen's resolution.
        f.setPixelSize(11);
        p.setFont(f);
        p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, u"?"_s);
    });
    d.insert(u"INFO"_s, [](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAzul);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(7, 3.6, 2, 2));
        p.drawRoundedRect(QRectF(7, 6.6, 2, 5.8), 0.8, 0.8);
    });
    d.insert(u"ARRIBA"_s, [](QPainter &p) { Flecha(p, true); });
    d.insert(u"ABAJO"_s, [](QPainter &p) { Flecha(p, false); });
    d.insert(u"CONSULTA"_s, [](QPainter &p) { Documento(p, QColor(0x8a, 0x8a, 0x8a)); });
    d.insert(u"CONSULTA_CARGADA"_s, [](QPainter &p) {
        // The sheet goes first, because the green badge and its tick cover its lower right corner.
        Documento(p, kAzul);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2e, 0x9e, 0x4f));
        p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
        p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(10.2, 12), QPointF(11.6, 13.4));
        p.drawLine(QPointF(11.6, 13.4), QPointF(13.8, 10.4));
    });
    return d;
}

} // namespace

QIcon IconoDialogo(const QString &pStNombre)
{
    // Built at the first call and kept for the later ones.
    static const QHash<QString, TDibujo> kDibujos = DibujosDialogo();
    const auto dibujo = kDibujos.constFind(pStNombre);
    return dibujo == kDibujos.cend() ? QIcon() : IconoDibujado(*dibujo, {16, 20, 24});
}

QPixmap BannerQbe(QSize tamano)
{
    QPixmap pixmap(tamano);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fondo(0, 0, tamano.width(), 0);
    fondo.setColorAt(0, kAzul.darker(130));
    fondo.setColorAt(0.55, kAzul);
    fondo.setColorAt(1, kAzul.lighter(160));
    p.fillRect(pixmap.rect(), fondo);
    // The icon is centred vertically: a height of 60 puts its top at 16. It ends at x = 36, which
    // leaves 8 pixels before the first text.
    p.drawPixmap(8, (tamano.height() - 28) / 2, IconoQbe().pixmap(28, 28));
    QFont marca = p.font();
    marca.setFamily(u"Liberation Sans"_s);
    marca.setBold(true);
    marca.setPixelSize(18);
    p.setFont(marca);
    p.setPen(Qt::white);
    p.drawText(QRect(44, 0, 200, tamano.height()), Qt::AlignVCenter | Qt::AlignLeft, u"Zelnor"_s);
    QFont titulo = marca;
    titulo.setBold(false);
    titulo.setPixelSize(13);
    p.setFont(titulo);
    // Starting at 120 with a width of tamano.width() - 130, the title keeps 10 pixels free at the
    // right edge.
    p.drawText(QRect(120, 0, tamano.width() - 130, tamano.height()), Qt::AlignVCenter | Qt::AlignLeft,
               u"Consulta por ejemplo"_s);
    return pixmap;
}

QIcon IconoQbe()
{
    QIcon icono;
    for (int lado : {16, 20, 24, 32})
        icono.addPixmap(Dibujar(lado, 1.0));
    // The same 20-unit icon with twice the pixels, for screens of double density.
    icono.addPixmap(Dibujar(20, 2.0));
    return icono; // the disabled glyph is the platform's greyed rendering of this one
}

} // namespace kferrox
