// The change log of TDataSet: the rows changed since they were fetched, and putting them
// back or taking them as the new fetched state.
#include "core/Errors.h"
#include "data/dataset/TDataSet.h"

#include <algorithm>

namespace kferrox {

// Takes the changes from both lists and sorts them by ChangeSeq, so edits, inserts and deletes
// come out in one sequence whichever list holds them. FRows and FDeleted keep ownership: merging,
// reverting or clearing rows can leave these pointers dangling.
std::vector<TDataRow *> TDataSet::ChangedRows() const
{
    std::vector<TDataRow *> rows;
    for (const auto &row : FRows)
        if (row->Status != TUpdateStatus::usUnmodified)
            rows.push_back(row.get());
    for (const auto &row : FDeleted)
        rows.push_back(row.get());
    std::sort(rows.begin(), rows.end(),
              [](const TDataRow *a, const TDataRow *b) { return a->ChangeSeq < b->ChangeSeq; });
    return rows;
}

int TDataSet::ChangedRowCount() const
{
    if (!Active())
        return 0;
    // Rows in FDeleted count whatever their Status: 2 of them plus 3 changed ones in FRows give 5.
    int count = int(FDeleted.size());
    for (const auto &row : FRows)
        if (row->Status != TUpdateStatus::usUnmodified)
            ++count;
    return count;
}

void TDataSet::ClearRows()
{
    FRows.clear();
    FDeleted.clear();
    FView.clear();
    FCursor = -1;
    FBof = FEof = true;
    Emit(&TDataSet::DataSetChanged);
    NotifyRow(&TDataSet::CurrentChanged, -1);
}

void TDataSet::MergeRow(TDataRow &row)
{
    // Merging a deleted row destroys it, so the caller's reference is dead on return.
    if (row.Status == TUpdateStatus::usDeleted) {
        std::erase_if(FDeleted, [&](const auto &r) { return r.get() == &row; });
        return;
    }
    row.Status = TUpdateStatus::usUnmodified;
    row.Original.clear();
    row.ChangeSeq = 0;
}

void TDataSet::MergeAllChanges()
{
    FDeleted.clear();
    for (auto &row : FRows) {
        row->Status = TUpdateStatus::usUnmodified;
        row->Original.clear();
        row->ChangeSeq = 0;
    }
}

void TDataSet::RevertRow(TDataRow &row)
{
    switch (row.Status) {
    case TUpdateStatus::usUnmodified:
        return;
    case TUpdateStatus::usModified:
        // Must run before MergeRow, which clears Original.
        row.Values = row.Original;
        MergeRow(row);
        CalculateRow(row);
        return;
    case TUpdateStatus::usInserted:
        // With no fetched state to return to, the row is destroyed. FView is not updated here, so
        // a pointer it holds to the row must go too.
        std::erase_if(FRows, [&](const auto &r) { return r.get() == &row; });
        return;
    case TUpdateStatus::usDeleted: {
        const auto it =
            std::find_if(FDeleted.begin(), FDeleted.end(), [&](const auto &r) { return r.get() == &row; });
        // Ownership is taken before the erase, which would otherwise destroy the row. The iterator
        // is not checked, so the row must be in FDeleted.
        std::unique_ptr<TDataRow> owned = std::move(*it);
        FDeleted.erase(it);
        owned->Values = owned->Original;
        owned->Original.clear();
        owned->Status = TUpdateStatus::usUnmodified;
        owned->ChangeSeq = 0;
        CalculateRow(*owned);
        // The list may have shrunk since: FormerIndex 5 with 3 rows left becomes 3, an append.
        const qsizetype at = std::clamp<qsizetype>(owned->FormerIndex, 0, qsizetype(FRows.size()));
        FRows.insert(FRows.begin() + at, std::move(owned));
        return;
    }
    }
}

void TDataSet::RefreshRow(TDataRow &row, const VariantArray &current)
{
    // A deleted row comes back first (the object itself moves, so `row` stays valid).
    if (row.Status == TUpdateStatus::usDeleted)
        RevertRow(row);
    row.Values = current;
    row.Values.resize(FieldCount(), Variant::Null());
    // The status can no longer be usDeleted here, so this resets the row instead of destroying it.
    MergeRow(row);
    CalculateRow(row);
}

} // namespace kferrox
