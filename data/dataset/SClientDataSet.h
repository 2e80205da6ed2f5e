#pragma once
// The suite's remote dataset: a client dataset that applies its changes right after every
// post and delete, keeps its SQL lines and its command text equal, reports apply failures
// as "<name>: <message>", and asks the user about refused records through the UI seam.

#include "data/dataset/TClientDataSet.h"
#include "data/dataset/TStringList.h"

namespace kferrox {

class UiServices;

class SClientDataSet : public TClientDataSet {
    Q_OBJECT
public:
    explicit SClientDataSet(QObject *owner = nullptr, UiServices *ui = nullptr);
    ~SClientDataSet() override;

    void SetUi(UiServices *value) { FUi = value; }
    UiServices *Ui() const { return FUi; }

    bool AutoApply() const { return FAutoApply; }
    void SetAutoApply(bool value) { FAutoApply = value; }
    int Company() const { return FCompany; }
    void SetCompany(int value) { FCompany = value; }
    const QString &Criteria() const { return FCriteria; }
    void SetCriteria(const QString &value) { FCriteria = value; }
    const QString &SortCriteria() const { return FSortCriteria; }
    void SetSortCriteria(const QString &value) { FSortCriteria = value; }
    const QString &SMainTable() const { return FSMainTable; }
    void SetSMainTable(const QString &value) { FSMainTable = value; }
    bool SAuditFields() const { return FSAuditFields; }
    void SetSAuditFields(bool value) { FSAuditFields = value; }
    bool DebugMode() const { return FDebugMode; }
    void SetDebugMode(bool value) { FDebugMode = value; }
    const QString &CriteriaCR() const { return FCriteriaCR; }
    void SetCriteriaCR(const QString &value) { FCriteriaCR = value; }
    const QString &SUser() const { return FSUser; }
    void SetSUser(const QString &value) { FSUser = value; }

    // The command text as lines. Editing the list sets the command text to its text
    // (each line followed by CR LF); setting the command text replaces the lines.
    // Either closes the dataset. While loading both are only stored; at the end of loading
    // a stored command text wins over stored lines.
    TStringList &SQL() { return FSQL; }
    void SetSQL(const TStringList &value);
    void SetCommandText(const QString &value) override;
    void Loaded() override;

    void Post() override;

    // Reconcile handlers. The default shows the reconcile dialog and, unless the user
    // chose raCancel, leaves the dataset editing the refused record once the apply ends.
    // The other turns the refusal into an EDatabaseError that ends the apply.
    void DefaultReconcileError(TClientDataSet &DataSet, const EReconcileError &E, TUpdateKind UpdateKind,
                               TReconcileAction &Action);
    void ZelnorReconcileError(TClientDataSet &DataSet, const EReconcileError &E, TUpdateKind UpdateKind,
                              TReconcileAction &Action);

protected:
    void InternalDelete() override;

private:
    void SQLChanged();
    void AutoApplyChanges();

    bool FAutoApply = true;
    QString FSMainTable;
    TStringList FSQL;
    int FCompany = 0;
    QString FCriteria;
    QString FCriteriaCR;
    QString FSUser;
    QString FSortCriteria;
    bool FSAuditFields = false;
    bool FDebugMode = false;
    UiServices *FUi = nullptr;
};

} // namespace kferrox
