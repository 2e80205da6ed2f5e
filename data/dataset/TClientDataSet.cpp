/*
 * Keeps a client-side copy of a provider's rows and the log of changes made to it, and sends that
 * log back on request. An open fills the row store of the base class from one of three sources: a
 * waiting data packet, nothing at all (in-memory creation), or the remote server. ApplyUpdates
 * turns the changed rows into delta records, merges what the server accepted and runs each refusal
 * through ReconcileRecord and then ApplyAction. While the reconcile handler runs, FReconcile
 * points at the refused record, and the value getters, SetNewValue and InterceptEdit work on that
 * record instead of the current row.
 */
#include "data/dataset/TClientDataSet.h"

#include "data/dataset/DataPacket.h"
#include "data/dataset/FieldValue.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace kferrox {

// Lives on the stack of ReconcileRecord. FReconcile points to it only while the handler runs, so
// no pointer to it may be kept after that.
struct TClientDataSet::Reconcile {
    TDataRow *Row = nullptr;
    TUpdateKind Kind = TUpdateKind::ukModify;
    VariantArray Current; // field order; empty when the server has no such row
    bool HasCurrent = false;
};

TClientDataSet::TClientDataSet(QObject *owner) : TDataSet(owner)
{
    // Without the log, Post and Delete would record no status or original values, and ApplyUpdates
    // would find nothing to send.
    TDataSet::SetLogChanges(true);
}

TClientDataSet::~TClientDataSet() = default;

void TClientDataSet::SetProviderName(const QString &value)
{
    if (FProviderName == value)
        return;
    // The rows and their log belong to the old provider, so they are dropped before the name
    // changes. Setting the same name again leaves the dataset open.
    Close();
    FProviderName = value;
}

void TClientDataSet::SetCommandText(const QString &value)
{
    FCommandText = value;
    // An open dataset keeps its rows: the new text and parameters count from the next request,
    // such as Refresh, Execute or ApplyUpdates.
    FParams.ParseSQL(value);
}

TProviderRequest TClientDataSet::MakeRequest() const
{
    TProviderRequest request;
    request.ProviderName = FProviderName;
    request.CommandText = FCommandText;
    request.Params = FParams.TypedValues();
    // Any value but 0 is sent as -1, so a setting of 50 still asks for every row.
    request.PacketRecords = FPacketRecords == 0 ? 0 : -1;
    return request;
}

void TClientDataSet::CheckProvider(const QString &what) const
{
    if (!FRemoteServer)
        throw EDatabaseError(
            QStringLiteral("%1: no tiene servidor remoto asignado; no se puede %2").arg(Name(), what));
    if (FProviderName.isEmpty())
        throw EDatabaseError(
            QStringLiteral("%1: no tiene proveedor (ProviderName); no se puede %2").arg(Name(), what));
}

// --- opening ---------------------------------------------------------------------------

void TClientDataSet::InternalOpen()
{
    // A waiting packet wins over the other sources. It is moved out of the member before loading,
    // so it is used for one open only, even when LoadPacket raises.
    if (FPendingPacket) {
        const std::unique_ptr<TDataPacket> packet = std::move(FPendingPacket);
        LoadPacket(*packet);
        return;
    }
    if (FCreating) {
        if (FieldCount() == 0)
            throw EDatabaseError(QStringLiteral("%1: no se puede crear un dataset sin campos").arg(Name()));
        return;
    }
    if (!FRemoteServer || FProviderName.isEmpty())
        throw EDatabaseError(
            QStringLiteral("%1: falta el proveedor de datos o el paquete de datos").arg(Name()));
    // Rows are stored as they arrive; a failure part-way leaves the dataset closed and empty.
    struct Loader : TPacketReceiver {
        // Fields must arrive before the first Row, because it builds the column map that each row
        // is stored through.
        TClientDataSet &DataSet;
        std::vector<int> Map;
        explicit Loader(TClientDataSet &dataSet) : DataSet(dataSet) {}
        void Fields(const QList<TFieldDef> &fields) override
        {
            QList<TColumnDef> columns;
            columns.reserve(fields.size());
            for (const TFieldDef &f : fields)
                columns.append({f.Name, f.DataType, f.Size, f.Required});
            Map = DataSet.BindColumns(columns);
        }
        void Row(VariantArray &&values) override { DataSet.AddFetchedRow(std::move(values), Map); }
    } loader(*this);
    FRemoteServer->ReadProvider(MakeRequest(), loader);
}

void TClientDataSet::InternalClose()
{
    FEditAfterReconcile = 0;
}

void TClientDataSet::CreateDataSet()
{
    Close();
    // The flag is up only during this Open and is lowered on both ways out. Left set, a later Open
    // would give an empty dataset instead of asking the provider.
    FCreating = true;
    try {
        Open();
    } catch (...) {
        FCreating = false;
        throw;
    }
    FCreating = false;
}

void TClientDataSet::EmptyDataSet()
{
    CheckActive();
    // An unposted edit or insert is dropped first, so that no edit buffer outlives the row it
    // belongs to.
    Cancel();
    ClearRows();
}

void TClientDataSet::Refresh()
{
    CheckActive();
    // Comes before the count, because it may post an edit in progress and so add a change to the
    // log.
    CheckBrowseMode();
    // Closing discards the rows and their log, so pending changes would be lost without a trace.
    if (ChangeCount() > 0)
        throw EDatabaseError(
            QStringLiteral("%1: aplique o cancele los cambios pendientes antes de refrescar").arg(Name()));
    CheckProvider(QStringLiteral("refrescar"));
    const int recNo = RecNo();
    Close();
    Open();
    // The open already stands on record 1, so only a higher number needs a move. Record 8 of a
    // result that now has 5 rows becomes record 5.
    if (recNo > 1 && RecordCount() > 0)
        SetRecNo(std::min(recNo, RecordCount()));
}

void TClientDataSet::Execute()
{
    // Only the server is required here; unlike Refresh, a command can run without a provider name.
    if (!FRemoteServer)
        throw EDatabaseError(
            QStringLiteral("%1: no tiene servidor remoto asignado; no se puede ejecutar").arg(Name()));
    FRemoteServer->ExecuteCommand(MakeRequest());
}

// --- data packets ----------------------------------------------------------------------

TDataPacket TClientDataSet::MakePacket() const
{
    CheckActive();
    TDataPacket packet;
    // Calculated fields stay out of the packet, so a packet column and its field may have
    // different indexes. The list maps one to the other.
    std::vector<int> dataFields;
    for (int f = 0; f < FieldCount(); ++f) {
        const TField &field = Fields(f);
        if (field.Calculated())
            continue;
        dataFields.push_back(f);
        packet.Fields.append({field.FieldName(), field.DataType(), field.Size(), field.Required()});
    }
    auto pick = [&](const VariantArray &values) {
        VariantArray out;
        out.reserve(qsizetype(dataFields.size()));
        for (int f : dataFields)
            out.append(values.value(f, Variant::Null()));
        return out;
    };
    // Deleted rows go where they stood, so a packet read back can restore them in place.
    std::vector<const TDataRow *> deleted;
    for (const auto &row : DeletedRows())
        deleted.push_back(row.get());
    // Rows deleted one after another from the same place share a FormerIndex; the stable sort
    // keeps those in the order in which they were deleted.
    std::stable_sort(deleted.begin(), deleted.end(),
                     [](const TDataRow *a, const TDataRow *b) { return a->FormerIndex < b->FormerIndex; });
    auto next = deleted.begin();
    qsizetype index = 0;
    for (const auto &row : StoredRows()) {
        for (; next != deleted.end() && (*next)->FormerIndex <= index; ++next, ++index)
            packet.Rows.append({pick((*next)->Original), TUpdateStatus::usDeleted, {}});
        // Original values are written only for modified rows. A deleted row carries its original
        // in the place of the current values, and LoadPacket relies on that.
        packet.Rows.append({pick(row->Values), row->Status,
                            row->Status == TUpdateStatus::usModified ? pick(row->Original) : VariantArray()});
        ++index;
    }
    for (; next != deleted.end(); ++next)
        packet.Rows.append({pick((*next)->Original), TUpdateStatus::usDeleted, {}});
    return packet;
}

void TClientDataSet::LoadPacket(const TDataPacket &packet)
{
    QList<TColumnDef> columns;
    for (const TFieldDef &f : packet.Fields)
        columns.append({f.Name, f.DataType, f.Size, f.Required});
    const std::vector<int> map = BindColumns(columns);
    // Spreads packet columns over the fields. Columns mapped to -1 are skipped, and fields without
    // a column, such as calculated ones, stay null.
    auto place = [&](const VariantArray &source) {
        VariantArray values(FieldCount(), Variant::Null());
        for (qsizetype c = 0; c < source.size() && c < qsizetype(map.size()); ++c)
            if (map[size_t(c)] >= 0) {
                const TField &field = Fields(map[size_t(c)]);
                values[map[size_t(c)]] = CoerceValue(source.at(c), field.DataType(), 0, field.FieldName());
            }
        return values;
    };
    // Packet order matters: AddDeletedRow takes the number of rows stored so far as the place of
    // the deleted one.
    for (const TPacketRow &row : packet.Rows) {
        if (row.Status == TUpdateStatus::usDeleted)
            AddDeletedRow(place(row.Values));
        else
            AddStoredRow(place(row.Values), row.Status,
                         row.Status == TUpdateStatus::usModified ? place(row.Original) : VariantArray());
    }
}

QString TClientDataSet::XMLData() const
{
    return WriteDataPacket(MakePacket());
}

void TClientDataSet::SetXMLData(const QString &xml)
{
    // Parsed before Close, so text that cannot be read raises while the present content is still
    // open and untouched.
    auto packet = std::make_unique<TDataPacket>(ReadDataPacket(xml));
    Close();
    FPendingPacket = std::move(packet);
    try {
        Open();
    } catch (...) {
        // Open can fail before InternalOpen takes the packet, for example when a BeforeOpen
        // handler raises. A packet left behind would be loaded by the next, unrelated open.
        FPendingPacket.reset();
        throw;
    }
}

void TClientDataSet::SaveToFile(const QString &fileName) const
{
    const QByteArray bytes = XMLData().toUtf8();
    QSaveFile file(fileName);
    // QSaveFile writes aside and replaces the target at commit, so a failed or short write leaves
    // an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(
            QStringLiteral("No se pudo guardar el archivo %1: %2").arg(fileName, file.errorString()));
}

void TClientDataSet::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(
            QStringLiteral("No se pudo leer el archivo %1: %2").arg(fileName, file.errorString()));
    SetXMLData(QString::fromUtf8(file.readAll()));
}

// --- the change log ----------------------------------------------------------------------

void TClientDataSet::CancelUpdates()
{
    if (!Active())
        return;
    Cancel();
    // Reverting can add or remove rows, so the bookmark and the zero-based position are both taken
    // beforehand for ResyncTo.
    const TBookmark current = GetBookmark();
    const int at = RecNo() - 1;
    std::vector<TDataRow *> rows = ChangedRows();
    // Works on a copied list, since reverting changes the log, and undoes the entries from the
    // last to the first.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        RevertRow(**it);
    ResyncTo(current, at);
}

void TClientDataSet::MergeChangeLog()
{
    if (Active())
        MergeAllChanges();
}

void TClientDataSet::RevertRecord()
{
    CheckActive();
    Cancel();
    if (RecordCount() == 0)
        return;
    const int at = RecNo() - 1;
    std::vector<TDataRow *> rows = ChangedRows();
    const TBookmark current = GetBookmark();
    for (TDataRow *row : rows)
        if (row->Id == current) {
            // The loop ends right after this call, as the row may no longer exist. A current row
            // that has no logged change is left alone.
            RevertRow(*row);
            break;
        }
    ResyncTo(current, at);
}

// For a row fetched as Code=7, Price=10 and edited to Price=12, Old gets both fields with 7 and 10
// and New gets only Price=12. Calculated fields are left out.
TDeltaRecord TClientDataSet::MakeDelta(const TDataRow &row) const
{
    TDeltaRecord delta;
    for (int f = 0; f < FieldCount(); ++f) {
        const TField &field = Fields(f);
        if (field.Calculated())
            continue;
        const Variant &current = row.Values.value(f, Variant::Null());
        switch (row.Status) {
        case TUpdateStatus::usInserted:
            delta.Kind = TUpdateKind::ukInsert;
            // Empty fields of an insert are not sent, so an insert with no values at all gives a
            // record with an empty New list.
            if (!current.IsEmptyOrNull())
                delta.New.append({field.FieldName(), current});
            break;
        case TUpdateStatus::usModified: {
            delta.Kind = TUpdateKind::ukModify;
            const Variant &original = row.Original.value(f, Variant::Null());
            delta.Old.append({field.FieldName(), original});
            // Empty and null count as the same value here, so clearing a field that was null
            // already is no change.
            const bool same = original.IsEmptyOrNull() ? current.IsEmptyOrNull() : original == current;
            if (!same)
                delta.New.append({field.FieldName(), current});
            break;
        }
        case TUpdateStatus::usDeleted:
            delta.Kind = TUpdateKind::ukDelete;
            delta.Old.append({field.FieldName(), row.Original.value(f, Variant::Null())});
            break;
        case TUpdateStatus::usUnmodified:
            break;
        }
    }
    return delta;
}

int TClientDataSet::ApplyUpdates(int maxErrors)
{
    if (!Active())
        return 0;
    // Posts a modified edit in progress, so that what the user has just typed is part of this
    // delta.
    CheckBrowseMode();
    std::vector<TDataRow *> rows;
    QList<TDeltaRecord> delta;
    // rows and delta grow together: entry i of one belongs to entry i of the other. The Index of a
    // server error is used on both, so a record left out must be missing from both.
    for (TDataRow *row : ChangedRows()) {
        TDeltaRecord record = MakeDelta(*row);
        if (record.Kind == TUpdateKind::ukModify && record.New.isEmpty()) {
            MergeRow(*row); // edited back to what was fetched: nothing to send
            continue;
        }
        rows.push_back(row);
        delta.append(std::move(record));
    }
    // With nothing to send the result is 0, even when no server or provider is set.
    if (delta.isEmpty())
        return 0;
    CheckProvider(QStringLiteral("aplicar los cambios"));
    const TApplyResult result = FRemoteServer->ApplyProvider(MakeRequest(), delta, maxErrors);

    QList<TApplyError> errors = result.Errors;
    std::stable_sort(errors.begin(), errors.end(),
                     [](const auto &a, const auto &b) { return a.Index < b.Index; });
    // One answer per record: reconciling a record twice could touch a row the first answer removed.
    errors.erase(std::unique(errors.begin(), errors.end(),
                             [](const auto &a, const auto &b) { return a.Index == b.Index; }),
                 errors.end());
    // With maxErrors 0 a single refusal undoes the whole batch; with 2, two refusals are accepted
    // and a third undoes it. A negative value sets no limit.
    const bool rolledBack = maxErrors >= 0 && errors.size() > maxErrors;
    std::vector<bool> refused(rows.size(), false);
    // Errors whose index lies outside the delta mark no row and reach no handler, but they still
    // count towards the limit and the returned number.
    for (const TApplyError &e : std::as_const(errors))
        if (e.Index >= 0 && e.Index < int(rows.size()))
            refused[size_t(e.Index)] = true;
    // What the server applied is there now, whatever the handlers decide below.
    if (!rolledBack)
        for (size_t i = 0; i < rows.size(); ++i)
            if (!refused[i])
                MergeRow(*rows[i]);

    FEditAfterReconcile = 0;
    // Taken after the merges and before the handlers, whose actions can remove or restore rows.
    const TBookmark current = GetBookmark();
    const int at = RecNo() - 1;
    std::exception_ptr raised;
    for (const TApplyError &e : std::as_const(errors)) {
        if (e.Index < 0 || e.Index >= int(rows.size()))
            continue;
        try {
            // An abort leaves the remaining refused records in the log without asking the handler
            // about them.
            if (ReconcileRecord(*rows[size_t(e.Index)], delta.at(e.Index), e) == TReconcileAction::raAbort)
                break;
        } catch (...) {
            // The exception is held back until ResyncTo has put the cursor right, then raised
            // again. The records after this one are not reconciled.
            raised = std::current_exception();
            break;
        }
    }
    ResyncTo(current, at);
    if (raised)
        std::rethrow_exception(raised);
    // Editing asked for inside the handler starts only now, with the cursor settled. It is skipped
    // when the row has gone or is not in the view.
    if (FEditAfterReconcile != 0 && BookmarkValid(FEditAfterReconcile)) {
        const quint64 row = FEditAfterReconcile;
        FEditAfterReconcile = 0;
        GotoBookmark(row);
        Edit();
    }
    FEditAfterReconcile = 0;
    return int(errors.size());
}

TReconcileAction TClientDataSet::ReconcileRecord(TDataRow &row, const TDeltaRecord &delta,
                                                 const TApplyError &error)
{
    Reconcile context;
    context.Row = &row;
    context.Kind = delta.Kind;
    if (error.Current) {
        context.HasCurrent = true;
        // Brings the server's values into field order and field types. Names without a field are
        // ignored, and fields the server did not send stay null.
        context.Current = VariantArray(FieldCount(), Variant::Null());
        for (auto it = error.Current->cbegin(); it != error.Current->cend(); ++it)
            if (const TField *field = FindField(it.key()))
                context.Current[field->Index()] =
                    CoerceValue(it.value(), field->DataType(), 0, field->FieldName());
    }
    // The result when no handler is assigned, or when the handler leaves the action alone: the
    // record stays in the log.
    TReconcileAction action = TReconcileAction::raSkip;
    FReconcile = &context;
    // Deleted rows show their original values, because one loaded from a packet has no others.
    FocusValues(row.Status == TUpdateStatus::usDeleted ? &row.Original : &row.Values, false);
    try {
        if (OnReconcileError)
            OnReconcileError(*this, EReconcileError(error.Message, error.Index), delta.Kind, action);
    } catch (...) {
        // The handler's action stands even when it raises (it may cancel, then report).
        FocusValues(nullptr, false);
        FReconcile = nullptr;
        ApplyAction(row, action, context);
        throw;
    }
    // The handler's view of the row is closed before the action runs, since the action may remove
    // the very row it points to.
    FocusValues(nullptr, false);
    FReconcile = nullptr;
    ApplyAction(row, action, context);
    return action;
}

void TClientDataSet::ApplyAction(TDataRow &row, TReconcileAction action, const Reconcile &context)
{
    switch (action) {
    case TReconcileAction::raSkip:
    case TReconcileAction::raAbort:
    case TReconcileAction::raCorrect:
        return; // the record stays in the log as it is (corrected by the handler)
    case TReconcileAction::raCancel:
        // A cancelled record is not opened for editing, even if the handler called Edit on it.
        if (FEditAfterReconcile == row.Id)
            FEditAfterReconcile = 0;
        RevertRow(row);
        return;
    case TReconcileAction::raMerge:
        // The server's row becomes the base: fields the user did not change take its
        // values, and the change is sent against it next time.
        if (!context.HasCurrent || row.Status == TUpdateStatus::usInserted)
            return;
        // Fetched A=1, B=2, edited to B=5, with A=9, B=2 on the server: the row becomes A=9, B=5
        // and its original A=9, B=2. A deleted row only gets the new original.
        if (row.Status == TUpdateStatus::usModified)
            for (int f = 0; f < FieldCount(); ++f) {
                const bool changed = !(row.Original.value(f) == row.Values.value(f));
                if (!changed)
                    row.Values[f] = context.Current.at(f);
            }
        row.Original = context.Current;
        return;
    case TReconcileAction::raRefresh:
        if (context.HasCurrent)
            RefreshRow(row, context.Current);
        else if (row.Status == TUpdateStatus::usInserted || row.Status == TUpdateStatus::usDeleted)
            MergeRow(row); // the server has no such row: neither has the client now
        else
            RevertRow(row);
        if (row.Status == TUpdateStatus::usUnmodified && !context.HasCurrent && FEditAfterReconcile == row.Id)
            FEditAfterReconcile = 0;
        return;
    }
}

// Called by Edit of the base class. Returning true makes Edit stop there, so the dataset stays in
// browse mode during the handler; the row id is noted for ApplyUpdates, and a later request
// replaces an earlier one.
bool TClientDataSet::InterceptEdit()
{
    if (!FReconcile)
        return false;
    if (FReconcile->Row->Status != TUpdateStatus::usDeleted)
        FEditAfterReconcile = FReconcile->Row->Id;
    return true;
}

// --- values while reconciling ----------------------------------------------------------

Variant TClientDataSet::GetOldValue(int field) const
{
    if (!FReconcile)
        return TDataSet::GetOldValue(field);
    const TDataRow &row = *FReconcile->Row;
    if (row.Status == TUpdateStatus::usInserted)
        return Variant::Null();
    return row.Original.value(field, Variant::Null());
}

Variant TClientDataSet::GetNewValue(int field) const
{
    if (!FReconcile)
        return TDataSet::GetNewValue(field);
    const TDataRow &row = *FReconcile->Row;
    // An unassigned Variant means there is no new value, which differs from Null, a field
    // deliberately set to null.
    if (row.Status == TUpdateStatus::usDeleted)
        return Variant();
    const Variant &current = row.Values.value(field, Variant::Null());
    if (row.Status == TUpdateStatus::usModified && row.Original.value(field, Variant::Null()) == current)
        return Variant(); // unassigned: the field was not changed
    return current;
}

void TClientDataSet::SetNewValue(int field, const Variant &value)
{
    if (!FReconcile)
        return TDataSet::SetNewValue(field, value);
    TDataRow &row = *FReconcile->Row;
    if (row.Status == TUpdateStatus::usDeleted)
        throw EDatabaseError(QStringLiteral("%1: un registro borrado no admite valores nuevos").arg(Name()));
    const TField &f = Fields(field);
    // Writes straight into the stored row, past the edit buffer. The value therefore stays in the
    // log and goes out with the next ApplyUpdates, under raSkip as well as raCorrect.
    row.Values[field] = CoerceValue(value, f.DataType(), f.Size(), f.FieldName());
}

Variant TClientDataSet::GetCurValue(int field) const
{
    // Unassigned when the server reported no current row; when it did, a field it left out reads
    // as Null.
    if (!FReconcile || !FReconcile->HasCurrent)
        return Variant();
    return FReconcile->Current.value(field, Variant::Null());
}

} // namespace kferrox
