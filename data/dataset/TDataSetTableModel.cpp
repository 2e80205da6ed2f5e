/*
 * Presents a dataset to Qt views by translating its signals into model notifications and its rows
 * and fields into cells. FColumns maps each column to a visible field, and FRows holds the row
 * count last announced, which changes only between a begin and end call or during a reset. Reads
 * go straight to a row without moving the dataset's cursor. Writes do move the cursor to the
 * edited row, then go through Edit and the field, so the dataset's own checks decide whether a
 * value is accepted.
 */
#include "data/dataset/TDataSetTableModel.h"

#include "core/Errors.h"
#include "data/dataset/TDataSet.h"

namespace kferrox {

TDataSetTableModel::TDataSetTableModel(QObject *parent) : QAbstractTableModel(parent) {}

TDataSetTableModel::~TDataSetTableModel() = default;

void TDataSetTableModel::SetDataSet(TDataSet *value)
{
    if (FDataSet == value)
        return;
    // Drops every connection from the old dataset to this model, the lambdas included, since they
    // were connected with this as context. Otherwise its signals would go on changing FRows.
    if (FDataSet)
        disconnect(FDataSet, nullptr, this, nullptr);
    FDataSet = value;
    if (FDataSet) {
        connect(FDataSet, &TDataSet::DataSetChanged, this, &TDataSetTableModel::Reset);
        connect(FDataSet, &TDataSet::LayoutChanged, this, &TDataSetTableModel::Reset);
        // Qt wants beginInsertRows before the row count changes and endInsertRows after it, hence
        // the pair of signals, with FRows raised in the second.
        connect(FDataSet, &TDataSet::RecordAboutToBeInserted, this,
                [this](int row) { beginInsertRows(QModelIndex(), row, row); });
        connect(FDataSet, &TDataSet::RecordInserted, this, [this](int) {
            ++FRows;
            endInsertRows();
        });
        connect(FDataSet, &TDataSet::RecordAboutToBeRemoved, this,
                [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
        connect(FDataSet, &TDataSet::RecordRemoved, this, [this](int) {
            --FRows;
            endRemoveRows();
        });
        connect(FDataSet, &TDataSet::RecordChanged, this, [this](int row) {
            // The row is tested against the announced count, and an empty column list is skipped
            // because its last column would be -1.
            if (row >= 0 && row < FRows && !FColumns.empty())
                emit dataChanged(index(row, 0), index(row, int(FColumns.size()) - 1));
        });
        connect(FDataSet, &TDataSet::CurrentChanged, this, &TDataSetTableModel::CurrentRowChanged);
        // QPointer already reads null when destroyed is emitted, so this Reset leaves the views
        // with no rows and no columns.
        connect(FDataSet, &QObject::destroyed, this, [this] { Reset(); });
    }
    Reset();
}

void TDataSetTableModel::RebuildColumns()
{
    FColumns.clear();
    if (!FDataSet)
        return;
    // With fields 0, 1 and 2 and field 1 hidden, FColumns becomes {0, 2}, so column 1 shows field
    // 2.
    for (int f = 0; f < FDataSet->FieldCount(); ++f)
        if (FDataSet->Fields(f).Visible())
            FColumns.push_back(f);
}

void TDataSetTableModel::Reset()
{
    // Columns and row count are replaced together inside the reset, so a view never sees new
    // columns with an old count.
    beginResetModel();
    RebuildColumns();
    FRows = FDataSet ? FDataSet->ViewRowCount() : 0;
    endResetModel();
}

int TDataSetTableModel::FieldIndexOfColumn(int column) const
{
    return column >= 0 && column < int(FColumns.size()) ? FColumns[size_t(column)] : -1;
}

int TDataSetTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children in a table.
    return parent.isValid() ? 0 : FRows;
}

int TDataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TDataSetTableModel::data(const QModelIndex &index, int role) const
{
    if (!FDataSet || !index.isValid() || index.row() >= FRows)
        return QVariant();
    const int f = FieldIndexOfColumn(index.column());
    if (f < 0)
        return QVariant();
    const TField &field = FDataSet->Fields(f);
    switch (role) {
    case Qt::DisplayRole: {
        // RowValue takes the view row, including one being inserted, and returns the pending
        // buffer for the row being edited.
        const Variant value = FDataSet->RowValue(index.row(), f);
        if (field.DataType() == TFieldType::ftBoolean && !value.IsEmptyOrNull())
            return value.ToBool() ? QStringLiteral("Verdadero") : QStringLiteral("Falso");
        if (field.DataType() == TFieldType::ftBlob && !value.IsEmptyOrNull())
            return QStringLiteral("(%1 bytes)").arg(value.ToBytes().size());
        return TField::TextOf(value, field.DataType());
    }
    case Qt::EditRole:
        // Unlike the display text, booleans and blobs get no special wording here, so an editor
        // starts from the plain text of the value.
        return TField::TextOf(FDataSet->RowValue(index.row(), f), field.DataType());
    case Qt::TextAlignmentRole:
        if (IsOrdinalType(field.DataType()) || IsFloatType(field.DataType()))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !FDataSet)
        return QVariant();
    // Row headings count from 1, so section 0 shows 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    const int f = FieldIndexOfColumn(section);
    return f < 0 ? QVariant() : QVariant(FDataSet->Fields(f).DisplayLabel());
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !FDataSet)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    const int f = FieldIndexOfColumn(index.column());
    if (f >= 0 && !FDataSet->Fields(f).ReadOnly() && !FDataSet->Fields(f).Calculated() &&
        FDataSet->Fields(f).DataType() != TFieldType::ftBlob)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TDataSetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !FDataSet || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int f = FieldIndexOfColumn(index.column());
    // Errors (a value that is not of the field's type, a refused post) go to the
    // application's error display: Qt cannot carry them through the view.
    return runGuarded([&] {
        TDataSet &ds = *FDataSet;
        // Writing to another row first closes the pending edit through CheckBrowseMode. A second
        // cell of the current row skips this, so its changes join the same edit.
        if (ds.CurrentRow() != index.row()) {
            ds.CheckBrowseMode();
            // Record numbers start at 1 and model rows at 0: row 4 is record 5.
            ds.SetRecNo(index.row() + 1);
        }
        ds.Edit();
        ds.Fields(f).SetAsVariant(Variant::FromQVariant(value));
    });
}

int TDataSetTableModel::CurrentRow() const
{
    return FDataSet ? FDataSet->CurrentRow() : -1;
}

} // namespace kferrox
