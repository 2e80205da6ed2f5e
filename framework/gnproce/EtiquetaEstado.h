#pragma once
// A segment of the status panel: a text longer than the segment is cut with an ellipsis
// instead of widening the window or being clipped, and its tooltip then shows it whole.

#include <QLabel>

namespace kferrox {

class TEtiquetaEstado : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Whether the text shown is cut.
    bool Recortado() const;
    // What the segment shows: the text, cut to its width.
    QString TextoVisible() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
};

} // namespace kferrox
