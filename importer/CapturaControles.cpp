/*
 * Draws the decorative parts of the capture window: a side panel with emblem and captions, and a
 * vertical header that marks the current row. The emblem is painted once into a pixmap when the
 * panel is built, while the panel's gradient and the row marker are repainted on demand. The
 * captions are white because they rely on the dark gradient behind them.
 */
#include "importer/CapturaControles.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleOptionHeader>
#include <QVBoxLayout>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The suite's emblem: a tile with a bold Z crossed by a rising arc.
QPixmap Logo(int lado)
{
    QPixmap imagen(lado, lado);
    // A new pixmap has undefined contents; without this fill the corners outside the rounded tile
    // could show garbage.
    imagen.fill(Qt::transparent);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    // Coordinates are fractions of the side, so the drawing scales: at 72 the tile starts at 2.88
    // and is 66.24 wide.
    const qreal s = lado;
    QLinearGradient fondo(0, 0, s, s);
    fondo.setColorAt(0, QColor(0xff, 0xff, 0xff));
    fondo.setColorAt(1, QColor(0xd6, 0xe6, 0xf5));
    p.setPen(QPen(QColor(0x0e, 0x2a, 0x47), 0.03 * s));
    p.setBrush(fondo);
    p.drawRoundedRect(QRectF(0.04 * s, 0.04 * s, 0.92 * s, 0.92 * s), 0.18 * s, 0.18 * s);

    QPainterPath zeta;
    zeta.moveTo(0.24 * s, 0.26 * s);
    zeta.lineTo(0.76 * s, 0.26 * s);
    zeta.lineTo(0.30 * s, 0.74 * s);
    zeta.lineTo(0.78 * s, 0.74 * s);
    // drawPath also fills with the current brush, closing open paths to do so; the tile's gradient
    // would otherwise cover the areas enclosed by the strokes. It stays off for the arc too.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x1d, 0x4e, 0x89), 0.12 * s, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPath(zeta);

    QPainterPath arco;
    arco.moveTo(0.14 * s, 0.80 * s);
    arco.quadTo(0.50 * s, 0.46 * s, 0.88 * s, 0.16 * s);
    p.setPen(QPen(QColor(0xf0, 0x8a, 0x24), 0.06 * s, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arco);
    return imagen;
}

QLabel *Leyenda(QWidget *parent, const QString &nombre, const QString &texto, int puntos, bool negrita)
{
    auto *leyenda = new QLabel(texto, parent);
    leyenda->setObjectName(nombre);
    leyenda->setAlignment(Qt::AlignHCenter);
    // The panel is 118 wide with margins of 8 on both sides, which leaves 102 pixels, so longer
    // captions have to wrap.
    leyenda->setWordWrap(true);
    QFont letra = leyenda->font();
    letra.setPointSize(puntos);
    letra.setBold(negrita);
    leyenda->setFont(letra);
    QPalette paleta = leyenda->palette();
    paleta.setColor(QPalette::WindowText, Qt::white);
    leyenda->setPalette(paleta);
    return leyenda;
}

} // namespace

TPanelSistemas::TPanelSistemas(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"sistemas"_s);
    setFixedWidth(118);
    auto *capa = new QVBoxLayout(this);
    capa->setContentsMargins(8, 18, 8, 14);
    capa->setSpacing(6);
    auto *logo = new QLabel(this);
    logo->setObjectName(u"ImgLogo"_s);
    logo->setPixmap(Logo(72));
    logo->setAlignment(Qt::AlignHCenter);
    capa->addWidget(logo);
    capa->addSpacing(6);
    capa->addWidget(Leyenda(this, u"LblSistemas1"_s, u"ZELNOR"_s, 13, true));
    capa->addWidget(Leyenda(this, u"LblSistemas2"_s, u"Gestión del Capital Humano"_s, 8, false));
    // The stretch takes the spare height and pushes the last caption to the bottom.
    capa->addStretch(1);
    capa->addWidget(Leyenda(this, u"LblSistemas3"_s, u"Lista de Valores"_s, 9, true));
}

void TPanelSistemas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Spans the current height, so the full colour range shows at any panel size.
    QLinearGradient fondo(0, 0, 0, height());
    fondo.setColorAt(0, QColor(0x17, 0x3a, 0x63));
    fondo.setColorAt(1, QColor(0x2c, 0x6b, 0xa3));
    p.fillRect(rect(), fondo);
}

TIndicadorFilas::TIndicadorFilas(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    // Fixed mode keeps the user from dragging row heights; rows stay at the 20 pixels set below
    // unless code changes them.
    setSectionResizeMode(QHeaderView::Fixed);
    setDefaultSectionSize(20);
    setFixedWidth(14);
    setSectionsClickable(false);
}

void TIndicadorFilas::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    QStyleOptionHeader opcion;
    // Fills in the header's general state only; the rectangle and section belong to this call and
    // are set by hand.
    initStyleOption(&opcion);
    opcion.rect = rect;
    opcion.section = logicalIndex;
    style()->drawControl(QStyle::CE_HeaderSection, &opcion, painter, this);

    // The header reads the current row from the view that is its parent. With no current index the
    // row is -1, which matches no section, so no marker is drawn.
    const auto *vista = qobject_cast<const QAbstractItemView *>(parentWidget());
    if (!vista || vista->currentIndex().row() != logicalIndex)
        return;
    // The same painter goes on to draw other sections, so the pen, brush and antialiasing must be
    // put back.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette().color(QPalette::WindowText));
    const QPointF centro = QRectF(rect).center();
    // A triangle pointing right, 6 wide and 9 high. In a 14 by 20 section at the origin the centre
    // is (7, 10), giving the points (4.5, 5.5), (10.5, 10) and (4.5, 14.5).
    const QPointF punta[] = {centro + QPointF(-2.5, -4.5), centro + QPointF(3.5, 0),
                             centro + QPointF(-2.5, 4.5)};
    painter->drawPolygon(punta, 3);
    painter->restore();
}

} // namespace kferrox
