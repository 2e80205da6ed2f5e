#pragma once
// The data grid: a table over the dataset's model whose rows alternate two colours by record
// number, with the row of the current cell in the focus colour. Columns painted in one of four
// kept colours (read-only looks) keep their colour in every row.

#include "data/dataset/SDataSource.h"
#include "data/dataset/TDataSet.h"
#include <QColor>
#include <QHash>

#include <QPointer>
#include <QTableView>

namespace kferrox {

class TDataSetTableModel;

class TZelnorDBgrid : public QTableView {
    Q_OBJECT
public:
    explicit TZelnorDBgrid(QWidget *owner = nullptr);
    ~TZelnorDBgrid() override;

    SDataSource *DataSource() const { return FDataSource; }
    void SetDataSource(SDataSource *value);
    TDataSetTableModel *Modelo() const { return FModelo; }

    QColor ColorFilaA() const { return FColorFilaA; }
    void SetColorFilaA(const QColor &value);
    QColor ColorFilaB() const { return FColorFilaB; }
    void SetColorFilaB(const QColor &value);
    QColor ColorFoco() const { return FColorFoco; }
    void SetColorFoco(const QColor &value);

    // A column's own colour (the window colour until set).
    QColor ColorColumna(int column) const;
    void SetColorColumna(int column, const QColor &value);
    // The four colours a column keeps in every row.
    static bool EsColorFijo(const QColor &color);

    // The background and text colours of a data cell, as the grid draws it.
    struct TColoresCelda {
        QColor Fondo;
        QColor Texto;
    };
    TColoresCelda ColoresCelda(int row, int column) const;
    // The row of the current cell (or of the dataset's record before the grid has one).
    int FilaFoco() const;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void Enlazar();

    QPointer<SDataSource> FDataSource;
    TDataSetTableModel *FModelo;
    QColor FColorFilaA;
    QColor FColorFilaB;
    QColor FColorFoco;
    QHash<int, QColor> FColoresColumna;
    bool FSiguiendo = false;
};

} // namespace kferrox
