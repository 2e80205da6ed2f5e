#pragma once
// The capture window's own small controls: the side panel with the suite's logo and its
// captions, and the grid's indicator column, which marks the current row as the platform's
// data grids do.

#include <QHeaderView>
#include <QWidget>

class QLabel;

namespace kferrox {

class TPanelSistemas : public QWidget {
    Q_OBJECT
public:
    explicit TPanelSistemas(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class TIndicadorFilas : public QHeaderView {
    Q_OBJECT
public:
    explicit TIndicadorFilas(QWidget *parent);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

} // namespace kferrox
