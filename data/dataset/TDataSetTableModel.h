#pragma once
// A dataset as a Qt table model, for grids: one row per visible record (plus the record
// being inserted), one column per visible field, headings from the display labels.
// Edits go through the dataset (Edit, then the field), so its rules and events apply;
// moving to another record posts, as the platform's grids do.

#include <QAbstractTableModel>
#include <QPointer>

#include <vector>

namespace kferrox {

class TDataSet;

class TDataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetTableModel(QObject *parent = nullptr);
    ~TDataSetTableModel() override;

    TDataSet *DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet *value);
    // The field shown in a column, -1 for none.
    int FieldIndexOfColumn(int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The row of the dataset's cursor, for views that follow it.
    int CurrentRow() const;

signals:
    void CurrentRowChanged(int row);

private:
    void Reset();
    void RebuildColumns();

    QPointer<TDataSet> FDataSet;
    std::vector<int> FColumns; // field index per column
    int FRows = 0;             // what the views were last told
};

} // namespace kferrox
