#pragma once
// The grids of the query-by-example dialog: a string grid whose expression cells keep their
// editor shown, whose editors offer the dialog's operator menu, and which report a double click
// wherever it lands (on a cell or inside its editor).

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableWidget>

namespace kferrox {

class TRejillaQbe : public QTableWidget {
    Q_OBJECT
public:
    // `editables`: the columns the user may write in.
    TRejillaQbe(QWidget *parent, QList<int> editables);

    void SetMenu(QMenu *menu) { FMenu = menu; }
    // The editor of the current cell while it is open.
    QLineEdit *Editor() const { return FEditor; }

    // Text of a cell (empty for a missing item); writing creates the item when needed.
    QString Texto(int row, int column) const;
    void SetTexto(int row, int column, const QString &texto);
    // Rows in the order the user sees them (rows can be moved).
    int FilaVisual(int visual) const;

    // Writes what the open editor holds into its cell.
    void Confirmar()
    {
        if (FEditor)
            commitData(FEditor);
    }

    QList<int> Editables() const { return FEditables; }
    // The editor shows on the current cell, in the editable columns only.
    void SetEditando(bool value);

signals:
    void DobleClic(int row, int column);
    void MenuPedido(TRejillaQbe *grid, const QPoint &global);
    void EditorCreado(QLineEdit *editor);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class TDelegadoQbe;
    QList<int> FEditables;
    QPointer<QMenu> FMenu;
    QPointer<QLineEdit> FEditor;
    bool FEditando = true;
};

} // namespace kferrox
