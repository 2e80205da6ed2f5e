#include "data/dataset/TDataSet.h"

#include "core/Errors.h"
#include "data/dataset/FieldValue.h"
#include "data/dataset/FilterExpression.h"

#include <algorithm>

namespace kferrox {

TDataSet::TDataSet(QObject *owner) : QObject(owner) {}

TDataSet::~TDataSet() = default;

// --- fields ---------------------------------------------------------------------------

TField &TDataSet::AddField(const QString &name, TFieldType type, int size, bool required, TFieldKind kind)
{
    // Stored rows are arrays indexed by field, so the field list can change only while no rows are
    // loaded.
    CheckInactive();
    if (FindField(name))
        throw EDatabaseError(QStringLiteral("%1: el campo '%2' ya existe").arg(Name(), name));
    FFields.push_back(std::make_unique<TField>(*this, name, type, size, required, kind));
    FFields.back()->FIndex = int(FFields.size()) - 1;
    // Fields counted here survive a close. BindColumns creates fields without raising the count,
    // and DropDynamicFields removes those again.
    FPersistentFieldCount = int(FFields.size());
    if (kind == TFieldKind::fkCalculated)
        FHasCalcFields = true;
    emit LayoutChanged();
    return *FFields.back();
}

TField *TDataSet::FindField(const QString &name) const
{
    for (const auto &field : FFields)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}

TField &TDataSet::FieldByName(const QString &name) const
{
    if (TField *field = FindField(name))
        return *field;
    throw EDatabaseError(QStringLiteral("%1: campo '%2' no encontrado").arg(Name(), name));
}

QStringList TDataSet::FieldNames() const
{
    QStringList names;
    for (const auto &field : FFields)
        names.append(field->FieldName());
    return names;
}

void TDataSet::ClearFields()
{
    CheckInactive();
    FFields.clear();
    FPersistentFieldCount = 0;
    FHasCalcFields = false;
    emit LayoutChanged();
}

void TDataSet::DropDynamicFields()
{
    if (int(FFields.size()) > FPersistentFieldCount)
        FFields.resize(size_t(FPersistentFieldCount));
}

// Gives the field index for each received column, or -1 for a column to ignore. Without fields it
// creates them from the columns; otherwise it matches by name, ignoring case.
std::vector<int> TDataSet::BindColumns(const QList<TColumnDef> &columns)
{
    std::vector<int> map(size_t(columns.size()), -1);
    if (FFields.empty()) {
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const TColumnDef &col = columns.at(c);
            if (FindField(col.Name))
                continue; // a repeated column name keeps its first occurrence
            FFields.push_back(std::make_unique<TField>(*this, col.Name, col.DataType, col.Size, col.Required,
                                                       TFieldKind::fkData));
            FFields.back()->FIndex = int(FFields.size()) - 1;
            map[size_t(c)] = FFields.back()->FIndex;
        }
        return map;
    }
    // If two columns have the same name the first one feeds the field and the second stays at -1.
    // A column named like a calculated field is ignored too.
    std::vector<bool> bound(FFields.size(), false);
    for (qsizetype c = 0; c < columns.size(); ++c) {
        TField *field = FindField(columns.at(c).Name);
        if (field && !field->Calculated() && !bound[size_t(field->Index())]) {
            map[size_t(c)] = field->Index();
            bound[size_t(field->Index())] = true;
        }
    }
    // Extra columns are allowed, but a data field that no column feeds makes the open fail.
    for (const auto &field : FFields)
        if (!field->Calculated() && !bound[size_t(field->Index())])
            throw EDatabaseError(QStringLiteral("%1: campo '%2' no encontrado en los datos recibidos")
                                     .arg(Name(), field->FieldName()));
    return map;
}

void TDataSet::AddFetchedRow(VariantArray columnValues, const std::vector<int> &columnToField)
{
    const qsizetype n = std::min<qsizetype>(columnValues.size(), qsizetype(columnToField.size()));
    // Columns in field order, the usual case: the row is kept as it came, converted in place.
    bool inOrder = n == FieldCount() && columnValues.size() == n;
    // A map of 0, 1, 2 with three fields keeps the array as it is. A calculated field makes the
    // counts differ, so such rows are copied field by field.
    for (qsizetype c = 0; inOrder && c < n; ++c)
        inOrder = columnToField[size_t(c)] == int(c);
    VariantArray values = inOrder ? std::move(columnValues) : VariantArray(FieldCount(), Variant::Null());
    for (qsizetype c = 0; c < n; ++c) {
        const int f = columnToField[size_t(c)];
        if (f < 0)
            continue;
        const TField &field = *FFields[size_t(f)];
        // In the in-order case columnValues has been moved away, so the value has to be read from
        // its new home.
        Variant &v = inOrder ? values[c] : columnValues[c];
        // Nulls and values already of the field's storage kind are kept without conversion, which
        // spares work on large results.
        if (v.IsEmptyOrNull() || v.kind() == StorageKind(field.DataType())) {
            if (!inOrder)
                values[f] = std::move(v);
        } else {
            values[f] = CoerceValue(v, field.DataType(), 0, field.FieldName());
        }
    }
    AddStoredRow(std::move(values));
}

TDataRow &TDataSet::AddStoredRow(VariantArray values, TUpdateStatus status, VariantArray original)
{
    auto row = std::make_unique<TDataRow>();
    // Short rows are padded with nulls, so that each field index is valid in a stored row.
    if (values.size() < FieldCount())
        values.resize(FieldCount(), Variant::Null());
    row->Values = std::move(values);
    row->Original = std::move(original);
    row->Status = status;
    // Ids are handed out in rising order and serve as bookmarks. They stay with the row when its
    // position changes.
    row->Id = FNextId++;
    // Only changed rows take a number, which records the order in which changes entered the log.
    if (status != TUpdateStatus::usUnmodified)
        row->ChangeSeq = FNextChangeSeq++;
    FRows.push_back(std::move(row));
    return *FRows.back();
}

void TDataSet::AddDeletedRow(VariantArray original)
{
    auto row = std::make_unique<TDataRow>();
    original.resize(FieldCount(), Variant::Null());
    row->Original = std::move(original);
    row->Status = TUpdateStatus::usDeleted;
    row->Id = FNextId++;
    row->ChangeSeq = FNextChangeSeq++;
    // The number of live rows stored before it: in a packet with A, deleted B and C, B gets 1.
    row->FormerIndex = qsizetype(FRows.size());
    FDeleted.push_back(std::move(row));
}

// --- opening and closing ---------------------------------------------------------------

void TDataSet::SetActive(bool value)
{
    if (value == Active())
        return;
    if (value) {
        // Fired outside the try block: a handler that raises here stops the open before anything
        // has been loaded.
        Fire(BeforeOpen);
        try {
            InternalOpen();
            // Calculated values come before the view is built, so the filter test sees finished
            // rows.
            if (FHasCalcFields && OnCalcFields)
                for (auto &row : FRows)
                    CalculateRow(*row);
            FState = TDataSetState::dsBrowse;
            // Still inside the try block, so a filter that cannot be bound closes the dataset
            // again and drops its rows.
            BindFilter();
        } catch (...) {
            FState = TDataSetState::dsInactive;
            FRows.clear();
            FDeleted.clear();
            FView.clear();
            DropDynamicFields();
            throw;
        }
        RebuildView();
        // An empty view has cursor -1 with both FBof and FEof set; otherwise the open starts on
        // the first row with only FBof set.
        FCursor = FView.empty() ? -1 : 0;
        FBof = true;
        FEof = FView.empty();
        Emit(&TDataSet::StateChanged);
        Emit(&TDataSet::DataSetChanged);
        Fire(AfterOpen);
        DoAfterScroll();
        return;
    }
    Fire(BeforeClose);
    // Closing drops an unposted edit without posting it and without the cancel events.
    FBuffer.clear();
    FModified = false;
    FInsertRow = -1;
    InternalClose();
    FState = TDataSetState::dsInactive;
    FRows.clear();
    FDeleted.clear();
    FView.clear();
    FCursor = -1;
    FBof = FEof = true;
    // Comes after the rows are gone, since their arrays are laid out by these fields. The next
    // open can then bring other columns.
    DropDynamicFields();
    Emit(&TDataSet::StateChanged);
    Emit(&TDataSet::DataSetChanged);
    Fire(AfterClose);
}

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(
            QStringLiteral("%1: no se puede realizar esta operación con el dataset cerrado").arg(Name()));
}

void TDataSet::CheckInactive() const
{
    if (Active())
        throw EDatabaseError(
            QStringLiteral("%1: no se puede realizar esta operación con el dataset abierto").arg(Name()));
}

// Raises when an edit is open, whereas CheckBrowseMode ends the edit by posting or cancelling it.
void TDataSet::CheckBrowse() const
{
    CheckActive();
    if (FState != TDataSetState::dsBrowse)
        throw EDatabaseError(
            QStringLiteral("%1: el dataset está en edición; grabe o cancele el registro primero")
                .arg(Name()));
}

// --- cursor ----------------------------------------------------------------------------

void TDataSet::MoveTo(int row)
{
    CheckBrowseMode();
    // Staying on the same row fires no scroll events.
    if (row == FCursor)
        return;
    Fire(BeforeScroll);
    FCursor = row;
    NotifyRow(&TDataSet::CurrentChanged, FCursor);
    DoAfterScroll();
}

void TDataSet::DoAfterScroll()
{
    Fire(AfterScroll);
}

void TDataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    if (!FView.empty())
        MoveTo(0);
    FBof = true;
    FEof = FView.empty();
}

void TDataSet::Last()
{
    CheckActive();
    // Runs before the target is worked out, because posting can add a row to the view or take one
    // out.
    CheckBrowseMode();
    if (!FView.empty())
        MoveTo(int(FView.size()) - 1);
    FEof = true;
    FBof = FView.empty();
}

void TDataSet::Next()
{
    CheckActive();
    CheckBrowseMode();
    // Reaching the last row does not set FEof; only a further Next does. With three rows, two
    // calls lead to index 2 and the third sets FEof there, so a loop until the end visits every
    // row.
    if (FCursor + 1 < int(FView.size())) {
        MoveTo(FCursor + 1);
        FBof = FEof = false;
    } else {
        FEof = true;
        FBof = FView.empty();
    }
}

void TDataSet::Prior()
{
    CheckActive();
    CheckBrowseMode();
    if (FCursor > 0) {
        MoveTo(FCursor - 1);
        FBof = FEof = false;
    } else {
        FBof = true;
        FEof = FView.empty();
    }
}

int TDataSet::MoveBy(int distance)
{
    CheckActive();
    CheckBrowseMode();
    if (FView.empty() || distance == 0)
        return 0;
    // With 5 rows and the cursor at 3, a distance of 4 is cut to index 4: the result is 1, and
    // FEof is set because the full distance was not covered.
    const int target = std::clamp(FCursor + distance, 0, int(FView.size()) - 1);
    const int moved = target - FCursor;
    MoveTo(target);
    FBof = distance < 0 && moved != distance;
    FEof = distance > 0 && moved != distance;
    return moved;
}

int TDataSet::RecNo() const
{
    return Active() ? FCursor + 1 : 0;
}

void TDataSet::SetRecNo(int value)
{
    CheckActive();
    if (value < 1 || value > int(FView.size()))
        throw EDatabaseError(QStringLiteral("%1: el registro %2 no existe").arg(Name()).arg(value));
    MoveTo(value - 1);
    FBof = FEof = false;
}

int TDataSet::RecordCount() const
{
    return Active() ? int(FView.size()) : 0;
}

TBookmark TDataSet::GetBookmark() const
{
    // 0 stands for no row, and BookmarkValid refuses it.
    if (!Active() || FCursor < 0)
        return 0;
    return FView[size_t(FCursor)]->Id;
}

bool TDataSet::BookmarkValid(TBookmark bookmark) const
{
    // Only the view is searched, so a row hidden by the filter has no valid bookmark although it
    // is still stored.
    return bookmark != 0 &&
           std::any_of(FView.begin(), FView.end(), [&](TDataRow *r) { return r->Id == bookmark; });
}

void TDataSet::GotoBookmark(TBookmark bookmark)
{
    CheckActive();
    for (size_t i = 0; i < FView.size(); ++i) {
        if (FView[i]->Id == bookmark) {
            MoveTo(int(i));
            FBof = FEof = false;
            return;
        }
    }
    throw EDatabaseError(QStringLiteral("%1: el registro marcado ya no está").arg(Name()));
}

// --- editing ---------------------------------------------------------------------------

void TDataSet::BeginEdit(bool inserting, bool append)
{
    if (inserting) {
        // An append, or an insert without a current row, goes to the end; otherwise the new record
        // takes the cursor's place. FCursor itself stays, so Cancel can return to it.
        const int at = append || FCursor < 0 ? int(FView.size()) : FCursor;
        NotifyRow(&TDataSet::RecordAboutToBeInserted, at);
        // The new record exists only in the buffer until Post. Listeners already count it as a
        // row, so Post and Cancel must either confirm it or announce its removal.
        FBuffer = VariantArray(FieldCount(), Variant::Null());
        FInsertRow = at;
        FAppending = append;
        FState = TDataSetState::dsInsert;
        NotifyRow(&TDataSet::RecordInserted, FInsertRow);
    } else {
        // A copy, so Cancel has only to drop it and Post can compare it with the stored values.
        FBuffer = CurrentRowRef().Values;
        FState = TDataSetState::dsEdit;
    }
    FModified = false;
    Emit(&TDataSet::StateChanged);
}

void TDataSet::Append()
{
    CheckActive();
    CheckBrowseMode();
    CheckEditAllowed();
    Fire(BeforeInsert);
    BeginEdit(true, true);
    Fire(OnNewRecord);
    // Defaults set by OnNewRecord do not count as user input. Leaving such a record untouched
    // makes CheckBrowseMode cancel it rather than post it.
    FModified = false;
    Fire(AfterInsert);
}

void TDataSet::Insert()
{
    CheckActive();
    CheckBrowseMode();
    CheckEditAllowed();
    Fire(BeforeInsert);
    BeginEdit(true, false);
    Fire(OnNewRecord);
    FModified = false;
    Fire(AfterInsert);
}

void TDataSet::Edit()
{
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert)
        return;
    // A derived class can take over the request here, before any event fires or the state changes.
    if (InterceptEdit())
        return;
    if (FView.empty()) {
        Insert();
        return;
    }
    CheckEditAllowed();
    Fire(BeforeEdit);
    BeginEdit(false, false);
    Fire(AfterEdit);
}

void TDataSet::CheckRequiredFields() const
{
    for (const auto &field : FFields) {
        // Auto-increment fields may stay empty even when they are required.
        if (field->Calculated() || !field->Required() || field->DataType() == TFieldType::ftAutoInc)
            continue;
        if (FBuffer.at(field->Index()).IsEmptyOrNull())
            throw EDatabaseError(QStringLiteral("El campo '%1' debe tener un valor").arg(field->FieldName()));
    }
}

int TDataSet::AddRecordWriter(std::function<void()> writer)
{
    FRecordWriters.emplace_back(FNextRecordWriter, std::move(writer));
    return FNextRecordWriter++;
}

void TDataSet::RemoveRecordWriter(int id)
{
    std::erase_if(FRecordWriters, [id](const auto &entry) { return entry.first == id; });
}

void TDataSet::UpdateRecord()
{
    // A copy: a writer may remove itself or another while it runs.
    const auto writers = FRecordWriters;
    for (const auto &entry : writers)
        entry.second();
}

void TDataSet::Post()
{
    CheckActive();
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        throw EDatabaseError(
            QStringLiteral("%1: el dataset no está en modo de edición o inserción").arg(Name()));
    UpdateRecord();
    Fire(BeforePost);
    CheckRequiredFields();
    if (FState == TDataSetState::dsInsert) {
        // Store the row where it shows: before the record it was inserted at, or last.
        size_t storeAt = FRows.size();
        if (!FAppending && FInsertRow < int(FView.size())) {
            const TDataRow *before = FView[size_t(FInsertRow)];
            for (size_t i = 0; i < FRows.size(); ++i)
                if (FRows[i].get() == before) {
                    storeAt = i;
                    break;
                }
        }
        auto owned = std::make_unique<TDataRow>();
        TDataRow &row = *owned;
        row.Values = std::move(FBuffer);
        row.Id = FNextId++;
        if (FLogChanges) {
            row.Status = TUpdateStatus::usInserted;
            row.ChangeSeq = FNextChangeSeq++;
        }
        CalculateRow(row);
        const bool accepted = Accepts(row);
        const int shownAt = FInsertRow;
        if (!accepted)
            NotifyRow(&TDataSet::RecordAboutToBeRemoved, shownAt);
        FRows.insert(FRows.begin() + qsizetype(storeAt), std::move(owned));
        FInsertRow = -1;
        FState = TDataSetState::dsBrowse;
        FModified = false;
        if (accepted) {
            FView.insert(FView.begin() + shownAt, &row);
            FCursor = shownAt;
            NotifyRow(&TDataSet::RecordChanged, shownAt);
        } else {
            NotifyRow(&TDataSet::RecordRemoved, shownAt);
            FCursor = std::min<int>(FCursor, int(FView.size()) - 1);
        }
        FBof = FEof = false;
        Emit(&TDataSet::StateChanged);
        InternalPost(row, true);
    } else {
        TDataRow &row = CurrentRowRef();
        const bool changed = FBuffer != row.Values;
        if (changed && FLogChanges && row.Status == TUpdateStatus::usUnmodified) {
            row.Original = row.Values;
            row.Status = TUpdateStatus::usModified;
            row.ChangeSeq = FNextChangeSeq++;
        }
        row.Values = std::move(FBuffer);
        CalculateRow(row);
        FState = TDataSetState::dsBrowse;
        FModified = false;
        if (Accepts(row)) {
            NotifyRow(&TDataSet::RecordChanged, FCursor);
        } else {
            const int at = FCursor;
            NotifyRow(&TDataSet::RecordAboutToBeRemoved, at);
            FView.erase(FView.begin() + at);
            NotifyRow(&TDataSet::RecordRemoved, at);
            FCursor = std::min<int>(at, int(FView.size()) - 1);
        }
        Emit(&TDataSet::StateChanged);
        if (changed)
            InternalPost(row, false);
    }
    FBuffer.clear();
    Fire(AfterPost);
}

void TDataSet::InternalPost(TDataRow &, bool) {}

void TDataSet::Cancel()
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        return;
    Fire(BeforeCancel);
    const bool inserting = FState == TDataSetState::dsInsert;
    // A cancelled insert removes the row shown at its place; a cancelled edit only has the current
    // row redrawn from its stored values.
    const int shownAt = inserting ? FInsertRow : FCursor;
    if (inserting)
        NotifyRow(&TDataSet::RecordAboutToBeRemoved, shownAt);
    FBuffer.clear();
    FModified = false;
    FInsertRow = -1;
    FState = TDataSetState::dsBrowse;
    NotifyRow(inserting ? &TDataSet::RecordRemoved : &TDataSet::RecordChanged, shownAt);
    Emit(&TDataSet::StateChanged);
    Fire(AfterCancel);
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        // Moving away from a record saves it when something was changed and drops it otherwise, so
        // an untouched insert leaves no empty row.
        if (FModified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::Delete()
{
    CheckActive();
    // A record still being inserted is not stored yet, so deleting it is a cancel and no delete
    // event fires.
    if (FState == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (FView.empty())
        throw EDatabaseError(QStringLiteral("%1: no hay registro que borrar").arg(Name()));
    CheckEditAllowed();
    Fire(BeforeDelete);
    if (FState == TDataSetState::dsEdit) {
        FBuffer.clear();
        FModified = false;
        FState = TDataSetState::dsBrowse;
    }
    InternalDelete();
    Emit(&TDataSet::StateChanged);
    Fire(AfterDelete);
    DoAfterScroll();
}

void TDataSet::InternalDelete()
{
    const int at = FCursor;
    TDataRow *row = FView[size_t(at)];
    const auto it = std::find_if(FRows.begin(), FRows.end(), [&](const auto &r) { return r.get() == row; });
    NotifyRow(&TDataSet::RecordAboutToBeRemoved, at);
    // Ownership is taken out before the slot is erased; otherwise the erase would destroy the row
    // that the log may still need.
    std::unique_ptr<TDataRow> owned = std::move(*it);
    const qsizetype storeIndex = it - FRows.begin();
    FRows.erase(it);
    FView.erase(FView.begin() + at);
    // A row inserted and deleted before being applied vanishes, as the server has not heard of it.
    // A modified row keeps its earlier original and change number and becomes a deletion.
    if (FLogChanges && owned->Status != TUpdateStatus::usInserted) {
        if (owned->Status == TUpdateStatus::usUnmodified) {
            owned->Original = owned->Values;
            owned->ChangeSeq = FNextChangeSeq++;
        }
        owned->Status = TUpdateStatus::usDeleted;
        owned->FormerIndex = storeIndex;
        FDeleted.push_back(std::move(owned));
    }
    NotifyRow(&TDataSet::RecordRemoved, at);
    // The cursor lands on the row that followed, or on the new last one. Deleting index 2 of three
    // rows gives cursor 1 with FEof set.
    FCursor = std::min<int>(at, int(FView.size()) - 1);
    FBof = FView.empty();
    FEof = FView.empty() || at >= int(FView.size());
}

void TDataSet::AppendRecord(const VariantArray &values)
{
    Append();
    int v = 0;
    for (const auto &field : FFields) {
        if (field->Calculated())
            continue;
        // With fewer values than fields the rest keep what the new record gave them. Surplus
        // values are ignored, and calculated fields use none up.
        if (v >= values.size())
            break;
        field->SetAsVariant(values.at(v++));
    }
    Post();
}

} // namespace kferrox
