#pragma once
// The record store every dataset of the project shares: fields, rows held in memory, a
// cursor, the browse/edit/insert states, events, filters, locate and bookmarks, and the
// record of changes made since the rows were fetched. Descendants fill the rows (from a
// provider, a data packet or a local query) and decide what applying changes means.

#include "core/Variant.h"
#include "data/dataset/DBTypes.h"
#include "data/dataset/TField.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kferrox {

class TFilterExpression;

// One record: a value per field (calculated fields included), and what the change log
// needs to know about it.
struct TDataRow {
    VariantArray Values;
    VariantArray Original; // the values as fetched; filled when the row is modified or deleted
    TUpdateStatus Status = TUpdateStatus::usUnmodified;
    quint64 Id = 0;
    quint64 ChangeSeq = 0;     // order of its first change, for the delta
    qsizetype FormerIndex = 0; // where a deleted row stood
};

using TBookmark = quint64; // 0: no record
using TDataSetNotifyEvent = std::function<void(TDataSet &)>;

class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject *owner = nullptr);
    ~TDataSet() override;

    QString Name() const { return objectName(); }
    void SetName(const QString &value) { setObjectName(value); }
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }

    // Loading from a definition: the owner sets stored properties between BeginLoading
    // and Loaded, as a form definition would.
    void BeginLoading() { FLoading = true; }
    virtual void Loaded() { FLoading = false; }
    bool IsLoading() const { return FLoading; }

    // Fields. Fields added while the dataset is closed are persistent: they stay across
    // opens and fix the layout; without them, opening makes one field per column.
    TField &AddField(const QString &name, TFieldType type, int size = 0, bool required = false,
                     TFieldKind kind = TFieldKind::fkData);
    int FieldCount() const { return int(FFields.size()); }
    TField &Fields(int index) const { return *FFields.at(size_t(index)); }
    TField *FindField(const QString &name) const;   // names compare without regard to case
    TField &FieldByName(const QString &name) const; // raises EDatabaseError when missing
    QStringList FieldNames() const;
    void ClearFields(); // closed datasets only

    // Opening and closing.
    bool Active() const { return FState != TDataSetState::dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }

    // The cursor. RecNo counts from 1 over the records the filter lets through; 0 when
    // there is none.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    int RecNo() const;
    void SetRecNo(int value);
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    TBookmark GetBookmark() const;
    bool BookmarkValid(TBookmark bookmark) const;
    void GotoBookmark(TBookmark bookmark); // raises when the record is gone

    // Editing. Moving the cursor while editing posts a changed record and drops an
    // unchanged new one, as the platform does.
    void Append();
    void Insert();
    void Edit();
    virtual void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();
    bool Modified() const { return FModified; }
    void AppendRecord(const VariantArray &values);
    // Controls that hold a value the user chose but have not written it yet (the platform's
    // field data links) register a writer; Post runs every writer before BeforePost, as
    // leaving the control would. The id removes the writer.
    int AddRecordWriter(std::function<void()> writer);
    void RemoveRecordWriter(int id);
    void UpdateRecord();

    // Filtering: an expression over the fields (see TFilterExpression) and/or a handler.
    const QString &Filter() const { return FFilterText; }
    void SetFilter(const QString &value); // raises EDatabaseError for a malformed expression
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool value);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions value);
    std::function<bool(TDataSet &)> OnFilterRecord;

    // Searching. Key fields are separated by ";"; with several, the values are an array.
    bool Locate(const QString &keyFields, const Variant &keyValues, TLocateOptions options = 0);
    Variant Lookup(const QString &keyFields, const Variant &keyValues, const QString &resultFields);

    // Freezes change notifications while a caller walks the records; the matching
    // EnableControls announces one reset.
    void DisableControls() { ++FDisableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // Direct reads for views (grids, exports) that must not move the cursor: the value of
    // field `field` in visible record `row` (0-based), the edit buffer for the record
    // being edited.
    // While a record is being inserted it shows as one more row at its place, so views
    // count ViewRowCount rows rather than RecordCount.
    int ViewRowCount() const;
    Variant RowValue(int row, int field) const;
    int CurrentRow() const;

    // The change log state of the current record.
    TUpdateStatus UpdateStatus() const;

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;

signals:
    void DataSetChanged(); // open, close, filter, reload: everything may differ
    // Structural changes come in pairs, so views can read the old rows before they change.
    void RecordAboutToBeInserted(int row);
    void RecordInserted(int row); // a visible record appeared at `row`
    void RecordAboutToBeRemoved(int row);
    void RecordRemoved(int row);  // the visible record at `row` went
    void RecordChanged(int row);  // values of the visible record at `row` changed
    void CurrentChanged(int row); // the cursor moved to `row` (-1: no record)
    void StateChanged();
    void LayoutChanged(); // a field's label or visibility changed

protected:
    // Descendants fill the rows: InternalOpen defines the fields (unless persistent ones
    // exist) and appends the rows through AddFetchedRow.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() {}
    // Called with the row just written; `inserted` tells a new row from a changed one.
    virtual void InternalPost(TDataRow &row, bool inserted);
    // Removes the current record. The default logs the deletion when LogChanges is on.
    virtual void InternalDelete();
    // Field values of the change log; descendants that reconcile override them.
    virtual Variant GetOldValue(int field) const;
    virtual Variant GetNewValue(int field) const;
    virtual void SetNewValue(int field, const Variant &value);
    virtual Variant GetCurValue(int field) const;
    virtual void CheckEditAllowed() {}
    // Lets a descendant take over Edit (a reconcile handler's Edit waits for the apply
    // to end); returns true when it did.
    virtual bool InterceptEdit() { return false; }
    const std::vector<std::unique_ptr<TDataRow>> &StoredRows() const { return FRows; }
    const std::vector<std::unique_ptr<TDataRow>> &DeletedRows() const { return FDeleted; }

    // Field definitions made by InternalOpen; persistent fields are matched by name and
    // the column order of the source is mapped onto them.
    struct TColumnDef {
        QString Name;
        TFieldType DataType = TFieldType::ftUnknown;
        int Size = 0;
        bool Required = false;
    };
    // Returns, for each source column, the index of its field (-1 when no field takes it).
    std::vector<int> BindColumns(const QList<TColumnDef> &columns);
    // Appends a fetched row given in source column order, converting to field types.
    void AddFetchedRow(VariantArray columnValues, const std::vector<int> &columnToField);
    // Appends a row already in field order (values converted), with its log state.
    TDataRow &AddStoredRow(VariantArray values, TUpdateStatus status = TUpdateStatus::usUnmodified,
                           VariantArray original = {});
    void AddDeletedRow(VariantArray original);
    void ReserveRows(qsizetype count) { FRows.reserve(size_t(count)); }
    void RebuildView(); // after rows change behind the cursor
    // Rebuilds the view and puts the cursor on `bookmark` when it is still visible, else
    // on visible row `fallbackRow` (clamped). Take the bookmark while the view is intact.
    void ResyncTo(TBookmark bookmark, int fallbackRow = 0);
    void Resync() { ResyncTo(GetBookmark()); }
    void ClearRows(); // every row and the change log go

    bool LogChanges() const { return FLogChanges; }
    void SetLogChanges(bool value) { FLogChanges = value; }
    void CheckActive() const;
    void CheckInactive() const;
    void CheckBrowse() const;

    // The change log: every row that is not unmodified, in order of first change.
    std::vector<TDataRow *> ChangedRows() const;
    int ChangedRowCount() const;
    // Forgets the log: changed rows become the fetched state, deleted rows go.
    void MergeAllChanges();
    void MergeRow(TDataRow &row);
    // Puts a row back as fetched: a changed row gets its original values, a new one goes,
    // a deleted one returns.
    void RevertRow(TDataRow &row);
    // Replaces a row with values the source holds now (a refresh after a conflict).
    void RefreshRow(TDataRow &row, const VariantArray &current);
    void CalculateRow(TDataRow &row);

    // Makes fields read (and, when writable, write) the given values instead of the
    // cursor's record: calculated fields, filter handlers and reconcile handlers see the
    // record they are about. Pass nullptr to return to the cursor.
    void FocusValues(VariantArray *values, bool writable);
    VariantArray *FocusedValues() const { return FFocusValues; }
    int RowIndexInView(const TDataRow *row) const;
    void MoveToRow(int row) { MoveTo(row); }
    void EnterEdit() { BeginEdit(false, false); }

private:
    friend class TField;
    Variant GetFieldValue(int field) const;
    void SetFieldValue(int field, const Variant &value);
    void FieldLayoutChanged() { emit LayoutChanged(); }
    const VariantArray *CurrentValues() const;
    bool Accepts(TDataRow &row);
    void BindFilter();
    void BindExpression(TFilterExpression &expression) const;
    void SetState(TDataSetState value);
    void MoveTo(int row); // raw move with scroll events, posting first
    void BeginEdit(bool inserting, bool append);
    void Emit(void (TDataSet::*signal)());
    void Fire(const TDataSetNotifyEvent &event);
    TDataRow &CurrentRowRef() const;
    void CheckRequiredFields() const;
    void NotifyRow(void (TDataSet::*signal)(int), int row);
    void DoAfterScroll();
    void DropDynamicFields();

    std::vector<std::unique_ptr<TField>> FFields;
    int FPersistentFieldCount = 0;
    std::vector<std::unique_ptr<TDataRow>> FRows;    // every live row, in order
    std::vector<std::unique_ptr<TDataRow>> FDeleted; // deleted rows awaiting apply
    std::vector<TDataRow *> FView;                   // the rows the filter lets through
    int FCursor = -1;
    bool FBof = true;
    bool FEof = true;
    TDataSetState FState = TDataSetState::dsInactive;
    VariantArray FBuffer; // the record being edited or inserted
    bool FModified = false;
    bool FAppending = false;
    std::vector<std::pair<int, std::function<void()>>> FRecordWriters;
    int FNextRecordWriter = 1;
    quint64 FNextId = 1;
    quint64 FNextChangeSeq = 1;
    bool FLogChanges = false;
    bool FLoading = false;
    int FTag = 0;
    int FDisableCount = 0;
    bool FChangedWhileDisabled = false;
    bool FHasCalcFields = false;
    VariantArray *FFocusValues = nullptr;
    bool FFocusWritable = false;
    int FInsertRow = -1; // view row where the record being inserted shows

    QString FFilterText;
    bool FFiltered = false;
    TFilterOptions FFilterOptions = 0;
    std::unique_ptr<TFilterExpression> FFilter;
};

} // namespace kferrox
