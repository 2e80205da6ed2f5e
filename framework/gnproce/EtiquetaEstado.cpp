#include "framework/gnproce/EtiquetaEstado.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace kferrox {

namespace {

// A segment asks for no more than this: longer texts are cut, not the window widened.
constexpr int kAnchoPedido = 360;

} // namespace

QString TEtiquetaEstado::TextoVisible() const
{
    // One line: a message with line breaks shows them as spaces.
    const QString linea = text().simplified();
    return fontMetrics().elidedText(linea, Qt::ElideRight, contentsRect().width());
}

bool TEtiquetaEstado::Recortado() const
{
    return TextoVisible() != text().simplified();
}

QSize TEtiquetaEstado::sizeHint() const
{
    const QSize completo = QLabel::sizeHint();
    return {std::min(completo.width(), std::max(kAnchoPedido, minimumWidth())), completo.height()};
}

QSize TEtiquetaEstado::minimumSizeHint() const
{
    return {minimumWidth(), QLabel::minimumSizeHint().height()};
}

bool TEtiquetaEstado::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip && Recortado()) {
        // The whole text, with the segment's own tooltip below it when it has one.
        const QString propio = toolTip();
        const QString completo = propio.isEmpty() || propio == text() ? text() : text() + u"\n\n" + propio;
        QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), completo, this);
        return true;
    }
    return QLabel::event(e);
}

void TEtiquetaEstado::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter pintor(this);
    const QRect area = contentsRect();
    style()->drawItemText(&pintor, area, int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), TextoVisible(), foregroundRole());
}

} // namespace kferrox
