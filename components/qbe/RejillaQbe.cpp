#include "components/qbe/RejillaQbe.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The cell editor: a line edit that hands double clicks and its context menu to the grid.
class TEditorQbe : public QLineEdit {
public:
    TEditorQbe(QWidget *parent, TRejillaQbe &grid, QModelIndex index)
        : QLineEdit(parent), FGrid(grid), FIndex(index)
    {
        setFrame(false);
    }

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        QLineEdit::mouseDoubleClickEvent(event);
        if (FIndex.isValid())
            emit FGrid.DobleClic(FIndex.row(), FIndex.column());
    }
    // The base class is not called, so the line edit's standard menu does not appear beside the
    // grid's.
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        emit FGrid.MenuPedido(&FGrid, event->globalPos());
    }

private:
    TRejillaQbe &FGrid;
    // A persistent index follows its cell when rows are inserted or removed, and turns invalid if
    // the cell goes; hence the check before the signal.
    QPersistentModelIndex FIndex;
};

} // namespace

class TDelegadoQbe : public QStyledItemDelegate {
public:
    explicit TDelegadoQbe(TRejillaQbe &grid) : QStyledItemDelegate(&grid), FGrid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *editor = new TEditorQbe(parent, FGrid, index);
        editor->setFont(FGrid.font());
        // FEditor is a QPointer, so it becomes null by itself when the view deletes the editor. It
        // is set before the signal so that listeners can already reach it through Editor().
        FGrid.FEditor = editor;
        emit FGrid.EditorCreado(editor);
        return editor;
    }

private:
    TRejillaQbe &FGrid;
};

TRejillaQbe::TRejillaQbe(QWidget *parent, QList<int> editables) : QTableWidget(parent), FEditables(editables)
{
    setItemDelegate(new TDelegadoQbe(*this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // In a scroll area the position arrives in viewport coordinates, so the viewport does the
    // mapping.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { emit MenuPedido(this, viewport()->mapToGlobal(pos)); });
    connect(this, &QTableWidget::cellDoubleClicked, this, &TRejillaQbe::DobleClic);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setHighlightSections(false);
    // Move events arrive without a button pressed, which the dialog's hints depend on.
    setMouseTracking(true);
}

QString TRejillaQbe::Texto(int row, int column) const
{
    const QTableWidgetItem *celda = item(row, column);
    return celda ? celda->text() : QString();
}

void TRejillaQbe::SetTexto(int row, int column, const QString &texto)
{
    QTableWidgetItem *celda = item(row, column);
    if (!celda) {
        celda = new QTableWidgetItem;
        // Editing is barred per item, at creation. An item made elsewhere would not get this
        // restriction.
        if (!FEditables.contains(column))
            celda->setFlags(celda->flags() & ~Qt::ItemIsEditable);
        setItem(row, column, celda);
    }
    celda->setText(texto);
    // An open editor on that cell shows the new text too.
    if (FEditor && currentRow() == row && currentColumn() == column)
        FEditor->setText(texto);
}

int TRejillaQbe::FilaVisual(int visual) const
{
    return verticalHeader()->logicalIndex(visual);
}

// Passing false stops new editors from opening; one already open is left as it is.
void TRejillaQbe::SetEditando(bool value)
{
    FEditando = value;
    setEditTriggers(value ? QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                                QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                          : QAbstractItemView::NoEditTriggers);
}

void TRejillaQbe::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableWidget::currentChanged(current, previous);
    // The view opens the editor itself when it is shown; a second edit() would only fail.
    if (FEditando && state() != QAbstractItemView::EditingState && current.isValid() &&
        FEditables.contains(current.column()) && (current.flags() & Qt::ItemIsEditable))
        edit(current);
}

void TRejillaQbe::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // A closed editor lives on until it is deleted later: it is not the cell's editor any more.
    if (editor == FEditor)
        FEditor = nullptr;
    QTableWidget::closeEditor(editor, hint);
}

} // namespace kferrox
