/*
 * Keeps the command text and the SQL line list equal, sends changes on after a post or delete when
 * automatic applying is on, and turns reconcile errors into a report for the user interface.
 * Either text can be set first: a change to the list comes back through SQLChanged, and during
 * loading both are left alone until Loaded settles them.
 */
#include "data/dataset/SClientDataSet.h"

#include "ui/UiServices.h"

#include <new>

namespace kferrox {

SClientDataSet::SClientDataSet(QObject *owner, UiServices *ui) : TClientDataSet(owner), FUi(ui)
{
    OnReconcileError = [this](TClientDataSet &dataSet, const EReconcileError &e, TUpdateKind kind,
                              TReconcileAction &action) { DefaultReconcileError(dataSet, e, kind, action); };
    FSQL.OnChange = [this] { SQLChanged(); };
}

SClientDataSet::~SClientDataSet()
{
    // The callback captures this, so it is cleared before the object's parts start to be
    // destroyed.
    FSQL.OnChange = nullptr;
}

void SClientDataSet::SetCommandText(const QString &value)
{
    TClientDataSet::SetCommandText(value);
    if (IsLoading())
        return; // both stored values are reconciled once loading ends
    Close();
    if (FSQL.Text() != value)
        FSQL.SetText(value); // notifies, which sets the command text to the list's text once more
}

// The round trip through SetCommandText ends here, because the value passed is the list's own text
// and the list is not set again.
void SClientDataSet::SQLChanged()
{
    if (!IsLoading())
        SetCommandText(FSQL.Text());
}

void SClientDataSet::SetSQL(const TStringList &value)
{
    if (value.Text() == FSQL.Text())
        return;
    if (IsLoading()) {
        FSQL.Assign(value);
        return;
    }
    Close();
    FSQL.BeginUpdate();
    FSQL.Assign(value);
    if (CommandText() != FSQL.Text())
        SetCommandText(FSQL.Text());
    FSQL.EndUpdate();
}

void SClientDataSet::Loaded()
{
    TClientDataSet::Loaded();
    // When both were stored and differ, the command text wins.
    if (!CommandText().isEmpty() && CommandText() != FSQL.Text())
        FSQL.SetText(CommandText());
    else if (CommandText().isEmpty() && FSQL.Count() > 0)
        SetCommandText(FSQL.Text()); // only the lines were stored: they are the command
}

void SClientDataSet::Post()
{
    // The base call goes first so that the posted row is already counted when ChangeCount is read.
    TClientDataSet::Post();
    AutoApplyChanges();
}

void SClientDataSet::InternalDelete()
{
    TClientDataSet::InternalDelete();
    AutoApplyChanges();
}

void SClientDataSet::AutoApplyChanges()
{
    if (!FAutoApply || ChangeCount() <= 0)
        return;
    try {
        ApplyUpdates(-1);
    } catch (const std::bad_alloc &) {
        // Running out of memory passes through unchanged; building a new message would need more
        // of it.
        throw;
    } catch (const std::exception &) {
        throw Exception(Name() + QStringLiteral(": ") + MessageOf(std::current_exception()));
    }
}

void SClientDataSet::DefaultReconcileError(TClientDataSet &DataSet, const EReconcileError &E,
                                           TUpdateKind UpdateKind, TReconcileAction &Action)
{
    ReconcileErrorInfo info;
    info.DataSetName = DataSet.Name();
    info.UpdateKind = UpdateKind;
    info.Message = E.Message();
    for (int f = 0; f < DataSet.FieldCount(); ++f) {
        const TField &field = DataSet.Fields(f);
        if (field.Calculated())
            continue;
        ReconcileFieldInfo fi;
        fi.FieldName = field.FieldName();
        const Variant oldValue = field.OldValue();
        const Variant newValue = field.NewValue();
        const Variant curValue = field.CurValue();
        fi.Original = TField::TextOf(oldValue, field.DataType());
        fi.Changed = !newValue.IsEmpty();
        fi.Modified = fi.Changed ? TField::TextOf(newValue, field.DataType()) : QString();
        // Empty means no current value was supplied, which is different from Null. Null against
        // Null is no conflict, while an original 5 against a current 7 is.
        fi.InConflict = !curValue.IsEmpty() && !(curValue.IsEmptyOrNull() && oldValue.IsEmptyOrNull()) &&
                        !(curValue == oldValue);
        fi.Conflicting = curValue.IsEmpty() ? QString() : TField::TextOf(curValue, field.DataType());
        info.Fields.append(fi);
    }
    Action = FUi ? FUi->ReconcileError(info) : TReconcileAction::raAbort;
    if (Action != TReconcileAction::raCancel)
        DataSet.Edit();
}

void SClientDataSet::ZelnorReconcileError(TClientDataSet &, const EReconcileError &E, TUpdateKind,
                                          TReconcileAction &)
{
    // Asks nobody and leaves the action unset: the error goes straight to the caller.
    throw EDatabaseError(E.Message());
}

} // namespace kferrox
