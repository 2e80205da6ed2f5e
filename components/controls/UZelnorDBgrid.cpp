/*
 * Shows a dataset as a table in which cell colours, not Qt's selection, mark the current row.
 * TDataSetTableModel supplies the cells, TDelegadoZelnor paints them with the colours from
 * ColoresCelda, and TIndicadorFilas draws an arrow beside the row that FilaFoco names. The current
 * row travels both ways: the model's CurrentRowChanged moves the grid, and currentChanged moves
 * the dataset through SetRecNo. FSiguiendo is raised during either move so that its echo is not
 * sent back.
 */
#include "components/controls/UZelnorDBgrid.h"

#include "data/dataset/SDataSource.h"
#include "data/dataset/TDataSet.h"
#include "data/dataset/TDataSetTableModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The platform's colours are 0x00BBGGRR; the system colours the suite's grids keep are the
// inactive caption and the scroll bar, with the platform's default values.
QColor ColorDePlataforma(quint32 valor)
{
    return QColor(int(valor & 0xff), int((valor >> 8) & 0xff), int((valor >> 16) & 0xff));
}

const QColor &ColorCaptionInactivo()
{
    static const QColor kColor(191, 205, 219);
    return kColor;
}

const QColor &ColorBarra()
{
    static const QColor kColor(200, 200, 200);
    return kColor;
}

// The row indicator of the platform's grids: an arrow on the current record, no numbers.
class TIndicadorFilas : public QHeaderView {
public:
    explicit TIndicadorFilas(TZelnorDBgrid &grid) : QHeaderView(Qt::Vertical, &grid), FGrid(grid) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        QStyleOptionHeader opcion;
        initStyleOption(&opcion);
        opcion.rect = rect;
        opcion.section = logicalIndex;
        // Removes the row number that would otherwise be drawn in the section.
        opcion.text.clear();
        style()->drawControl(QStyle::CE_Header, &opcion, painter, this);
    }

    void paintEvent(QPaintEvent *event) override
    {
        // The base class paints the sections first; an arrow drawn before them would be covered.
        QHeaderView::paintEvent(event);
        const int fila = FGrid.FilaFoco();
        // Covers both the -1 of a grid without a current row and a row the header does not have.
        if (fila < 0 || fila >= count())
            return;
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        // The position already allows for scrolling. A section 22 high at 44 in the header of
        // width 14 has its centre at (7, 55), so the arrow spans 4.5 to 9.5 across.
        const QPointF centro(width() / 2.0, sectionViewportPosition(fila) + sectionSize(fila) / 2.0);
        QPainterPath punta;
        punta.moveTo(centro + QPointF(-2.5, -4));
        punta.lineTo(centro + QPointF(2.5, 0));
        punta.lineTo(centro + QPointF(-2.5, 4));
        punta.closeSubpath();
        painter.fillPath(punta, palette().color(QPalette::WindowText));
    }

private:
    TZelnorDBgrid &FGrid;
};

class TDelegadoZelnor : public QStyledItemDelegate {
public:
    explicit TDelegadoZelnor(TZelnorDBgrid &grid) : QStyledItemDelegate(&grid), FGrid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opcion(option);
        initStyleOption(&opcion, index);
        const TZelnorDBgrid::TColoresCelda colores = FGrid.ColoresCelda(index.row(), index.column());
        // With these flags left in, the style would paint its own highlight over the colours
        // chosen below.
        opcion.state &=
            ~(QStyle::State_Selected | QStyle::State_HasFocus); // the focus colour stands for them
        opcion.backgroundBrush = colores.Fondo;
        opcion.palette.setColor(QPalette::Text, colores.Texto);
        opcion.palette.setColor(QPalette::Base, colores.Fondo);
        const QWidget *widget = opcion.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // Drawn through the style directly, because QStyledItemDelegate::paint fills the option
        // from the model again and would undo the changed background.
        style->drawControl(QStyle::CE_ItemViewItem, &opcion, painter, widget);
    }

private:
    TZelnorDBgrid &FGrid;
};

} // namespace

// The default stripe and focus colours are read from the palette once, here, so a later palette
// change does not reach them; the text colours in ColoresCelda are read at each call.
TZelnorDBgrid::TZelnorDBgrid(QWidget *owner)
    : QTableView(owner), FModelo(new TDataSetTableModel(this)), FColorFilaA(Qt::white),
      FColorFilaB(palette().color(QPalette::ToolTipBase)), FColorFoco(palette().color(QPalette::Highlight))
{
    setModel(FModelo);
    setItemDelegate(new TDelegadoZelnor(*this));
    // Editing with the editor shown on the current cell; cells, not whole rows, are selected.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // ColoresCelda does the striping, so Qt's own is kept off.
    setAlternatingRowColors(false);
    // Must come before the header settings below, which would otherwise go to the header being
    // replaced.
    setVerticalHeader(new TIndicadorFilas(*this));
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(14);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The dataset's cursor follows the grid and the grid the cursor.
    connect(FModelo, &TDataSetTableModel::CurrentRowChanged, this, [this](int row) {
        if (FSiguiendo || row < 0)
            return;
        // Keeps the user's column when the row changes; without a current cell the column is -1
        // and becomes 0.
        const int columna = std::max(0, currentIndex().column());
        FSiguiendo = true;
        // Calls currentChanged before returning, which sees the raised flag and leaves the dataset
        // where it is.
        setCurrentIndex(FModelo->index(row, columna));
        FSiguiendo = false;
        viewport()->update();
    });
}

TZelnorDBgrid::~TZelnorDBgrid() = default;

void TZelnorDBgrid::SetDataSource(SDataSource *value)
{
    if (FDataSource == value)
        return;
    if (FDataSource)
        disconnect(FDataSource, nullptr, this, nullptr);
    FDataSource = value;
    if (FDataSource)
        connect(FDataSource, &SDataSource::DataSetChanged, this, [this] { Enlazar(); });
    Enlazar();
}

void TZelnorDBgrid::Enlazar()
{
    // The grid itself has no connections to the dataset, so handing the model the new one, or
    // null, completes the change.
    FModelo->SetDataSet(FDataSource ? FDataSource->DataSet() : nullptr);
}

void TZelnorDBgrid::SetColorFilaA(const QColor &value)
{
    FColorFilaA = value;
    viewport()->update();
}

void TZelnorDBgrid::SetColorFilaB(const QColor &value)
{
    FColorFilaB = value;
    viewport()->update();
}

void TZelnorDBgrid::SetColorFoco(const QColor &value)
{
    FColorFoco = value;
    viewport()->update();
}

QColor TZelnorDBgrid::ColorColumna(int column) const
{
    // An unset column answers with the palette's base colour, read at each call.
    return FColoresColumna.value(column, palette().color(QPalette::Base));
}

void TZelnorDBgrid::SetColorColumna(int column, const QColor &value)
{
    FColoresColumna.insert(column, value);
    viewport()->update();
}

// Names the column colours that hold in each row, the focused one included. The two numbers are
// the greys 233, 233, 233 and 128, 128, 128. Comparing rgb() leaves transparency out.
bool TZelnorDBgrid::EsColorFijo(const QColor &color)
{
    const QRgb rgb = color.rgb();
    return rgb == ColorDePlataforma(15329769).rgb() || rgb == ColorDePlataforma(8421504).rgb() ||
           rgb == ColorCaptionInactivo().rgb() || rgb == ColorBarra().rgb();
}

// A fixed column colour comes first, then the focus colour, then the stripes. A column colour that
// EsColorFijo does not know has no effect here.
TZelnorDBgrid::TColoresCelda TZelnorDBgrid::ColoresCelda(int row, int column) const
{
    const QColor propio = ColorColumna(column);
    const bool fijo = EsColorFijo(propio);
    if (row == FilaFoco()) {
        if (fijo)
            return {propio, palette().color(QPalette::WindowText)};
        return {FColorFoco, palette().color(QPalette::HighlightedText)};
    }
    if (fijo)
        return {propio, palette().color(QPalette::Text)};
    const int recNo = row + 1; // the record number of the visible row
    // Row 0 is record 1, which is odd and takes FColorFilaA; row 1 takes FColorFilaB.
    return {recNo % 2 == 1 ? FColorFilaA : FColorFilaB, palette().color(QPalette::Text)};
}

int TZelnorDBgrid::FilaFoco() const
{
    // The grid's own cell wins over the dataset's position, which serves only while no cell is
    // current; -1 means neither exists.
    if (currentIndex().isValid())
        return currentIndex().row();
    const TDataSet *ds = FModelo->DataSet();
    return ds && ds->Active() ? ds->CurrentRow() : -1;
}

void TZelnorDBgrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The arrow lives in the header's own viewport, which the grid's update does not repaint, so
    // the old arrow would stay.
    verticalHeader()->viewport()->update();
    TDataSet *ds = FModelo->DataSet();
    // Moving along a row leaves the dataset alone. An invalid previous index has row -1, so the
    // first cell chosen counts as a new row.
    if (!FSiguiendo && ds && ds->Active() && current.isValid() && current.row() != previous.row() &&
        current.row() < ds->RecordCount()) {
        FSiguiendo = true;
        // Rows count from 0 and records from 1, so row 4 goes to record 5.
        ds->SetRecNo(current.row() + 1);
        FSiguiendo = false;
    }
    // The focus colour spans whole rows, so repainting the two cells alone would leave the rest of
    // both rows wrong.
    viewport()->update();
}

} // namespace kferrox
