// Field values and direct row reads of TDataSet: what fields see of the current record,
// calculated fields, the change log's values, and the views' cursor-free access.
#include "core/Errors.h"
#include "data/dataset/FieldValue.h"
#include "data/dataset/TDataSet.h"

namespace kferrox {

// --- field values ----------------------------------------------------------------------

TDataRow &TDataSet::CurrentRowRef() const
{
    // A record being inserted is not in FView, so this refers to the stored row under the cursor,
    // never to the edit buffer.
    if (FCursor < 0 || FCursor >= int(FView.size()))
        throw EDatabaseError(QStringLiteral("%1: no hay registro actual").arg(Name()));
    return *FView[size_t(FCursor)];
}

// Picks the array that fields read, in order of precedence: focused values first, then the buffer
// while editing or inserting, then the stored row. Returns null when there is no record, which
// GetFieldValue turns into Null.
const VariantArray *TDataSet::CurrentValues() const
{
    if (FFocusValues)
        return FFocusValues;
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return &FBuffer;
    if (FCursor < 0 || FCursor >= int(FView.size()))
        return nullptr;
    return &FView[size_t(FCursor)]->Values;
}

Variant TDataSet::GetFieldValue(int field) const
{
    CheckActive();
    const VariantArray *values = CurrentValues();
    if (!values || field >= values->size())
        return Variant::Null();
    return values->at(field);
}

// Checks, converts and stores one value. Focused values are written in place with no modified
// flag, signal or OnChange; ordinary writes go to FBuffer and announce themselves.
void TDataSet::SetFieldValue(int field, const Variant &value)
{
    CheckActive();
    TField &f = *FFields[size_t(field)];
    const bool calcState = FState == TDataSetState::dsCalcFields;
    if (FFocusValues && !FFocusWritable)
        throw EDatabaseError(
            QStringLiteral("%1: el campo '%2' no se puede modificar aquí").arg(Name(), f.FieldName()));
    if (calcState && !f.Calculated())
        throw EDatabaseError(QStringLiteral("%1: al calcular solo se asignan campos calculados").arg(Name()));
    if (!calcState && !FFocusValues && FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EDatabaseError(
            QStringLiteral("%1: el dataset no está en modo de edición o inserción").arg(Name()));
    // Calculation may fill read-only fields, so the check applies only outside it.
    if (!calcState && f.ReadOnly())
        throw EDatabaseError(QStringLiteral("El campo '%1' no se puede modificar").arg(f.FieldName()));
    // Conversion comes before any store, so a value it refuses leaves the record and FModified
    // untouched.
    const Variant coerced = CoerceValue(value, f.DataType(), f.Size(), f.FieldName());
    if (FFocusValues) {
        (*FFocusValues)[field] = coerced;
        return;
    }
    FBuffer[field] = coerced;
    FModified = true;
    // The signal and OnChange follow the store, so listeners that read the field back get the new
    // value.
    NotifyRow(&TDataSet::RecordChanged, CurrentRow());
    if (f.OnChange)
        f.OnChange(f);
}

// Redirects field access to the given array until called again; null ends it. The array is not
// owned and must outlive the redirection.
void TDataSet::FocusValues(VariantArray *values, bool writable)
{
    FFocusValues = values;
    FFocusWritable = writable;
}

// Runs OnCalcFields with the fields pointed at this row instead of the cursor's record. During the
// call GetFieldValue reads row.Values and SetFieldValue accepts calculated fields only. FState is
// set directly, so no StateChanged signal goes out.
void TDataSet::CalculateRow(TDataRow &row)
{
    if (!FHasCalcFields || !OnCalcFields)
        return;
    // Gives every field a slot before the handler writes by index: 3 values for 5 fields gain two
    // Nulls.
    if (row.Values.size() < FieldCount())
        row.Values.resize(FieldCount(), Variant::Null());
    // The previous focus is saved rather than assumed null, so a calculation started while other
    // values are focused gives them back.
    VariantArray *savedFocus = FFocusValues;
    const bool savedWritable = FFocusWritable;
    const TDataSetState savedState = FState;
    FocusValues(&row.Values, true);
    FState = TDataSetState::dsCalcFields;
    try {
        OnCalcFields(*this);
    } catch (...) {
        // Without this a throwing handler would leave the dataset in dsCalcFields with its fields
        // still aimed at this row.
        FState = savedState;
        FocusValues(savedFocus, savedWritable);
        throw;
    }
    FState = savedState;
    FocusValues(savedFocus, savedWritable);
}

Variant TDataSet::GetOldValue(int field) const
{
    CheckActive();
    if (FState == TDataSetState::dsInsert)
        return Variant::Null();
    if (FCursor < 0)
        return Variant::Null();
    const TDataRow &row = *FView[size_t(FCursor)];
    // Original is consulted only for modified rows. An unmodified row's Values are still the
    // fetched ones, even during an edit, because pending changes sit in FBuffer.
    if (row.Status == TUpdateStatus::usModified && field < row.Original.size())
        return row.Original.at(field);
    if (row.Status == TUpdateStatus::usInserted)
        return Variant::Null();
    return row.Values.value(field, Variant::Null());
}

Variant TDataSet::GetNewValue(int field) const
{
    return GetFieldValue(field);
}

void TDataSet::SetNewValue(int, const Variant &)
{
    throw EDatabaseError(
        QStringLiteral("%1: NewValue solo se asigna al conciliar un error de actualización").arg(Name()));
}

Variant TDataSet::GetCurValue(int) const
{
    return Variant();
}

TUpdateStatus TDataSet::UpdateStatus() const
{
    // An insert in progress reports usInserted although no row exists for it yet. For an edit in
    // progress the result is the stored row's status, not that of the buffer.
    if (!Active() || FCursor < 0 || FState == TDataSetState::dsInsert)
        return FState == TDataSetState::dsInsert ? TUpdateStatus::usInserted : TUpdateStatus::usUnmodified;
    return FView[size_t(FCursor)]->Status;
}

// --- views -----------------------------------------------------------------------------

int TDataSet::ViewRowCount() const
{
    if (!Active())
        return 0;
    // The pending insert takes a row of its own: 4 stored rows show as 5.
    return int(FView.size()) + (FState == TDataSetState::dsInsert ? 1 : 0);
}

int TDataSet::CurrentRow() const
{
    if (FState == TDataSetState::dsInsert)
        return FInsertRow;
    return FCursor;
}

// Reads a cell by view row, leaving the cursor alone. Rows or fields out of range give Null, and
// pending edits show through.
Variant TDataSet::RowValue(int row, int field) const
{
    if (!Active() || field < 0 || field >= FieldCount())
        return Variant::Null();
    if (FState == TDataSetState::dsInsert) {
        if (row == FInsertRow)
            return FBuffer.value(field, Variant::Null());
        // Rows below the insert sit one further down than in FView. With FInsertRow 2, view row 1
        // is FView[1], row 2 is the buffer and row 3 is FView[2].
        if (row > FInsertRow)
            --row;
    } else if (FState == TDataSetState::dsEdit && row == FCursor) {
        return FBuffer.value(field, Variant::Null());
    }
    if (row < 0 || row >= int(FView.size()))
        return Variant::Null();
    return FView[size_t(row)]->Values.value(field, Variant::Null());
}

int TDataSet::RowIndexInView(const TDataRow *row) const
{
    const auto it = std::find(FView.begin(), FView.end(), row);
    return it == FView.end() ? -1 : int(it - FView.begin());
}

void TDataSet::EnableControls()
{
    // A call without a matching disable is ignored, so the count cannot go negative.
    if (FDisableCount == 0)
        return;
    // Only the outermost call reports: from a count of 2, the first call is silent and the second
    // emits. However many changes were held back, listeners get one full refresh and the cursor's
    // row.
    if (--FDisableCount == 0 && FChangedWhileDisabled) {
        FChangedWhileDisabled = false;
        emit DataSetChanged();
        emit CurrentChanged(CurrentRow());
    }
}

void TDataSet::NotifyRow(void (TDataSet::*signal)(int), int row)
{
    if (FDisableCount > 0) {
        // The signal and its row number are dropped and only the fact of a change is kept, which
        // the full refresh in EnableControls makes up for.
        FChangedWhileDisabled = true;
        return;
    }
    (this->*signal)(row);
}

void TDataSet::Emit(void (TDataSet::*signal)())
{
    // StateChanged passes even while controls are disabled, since EnableControls would not send it
    // later.
    if (FDisableCount > 0 && signal != &TDataSet::StateChanged) {
        FChangedWhileDisabled = true;
        return;
    }
    (this->*signal)();
}

void TDataSet::Fire(const TDataSetNotifyEvent &event)
{
    if (event)
        event(*this);
}

} // namespace kferrox
