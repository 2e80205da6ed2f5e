#pragma once
// The suite's local query over an SDatabase: SQL lines with ":NAME" parameters and
// "{IF ENGINE}" ... "{fi}" blocks, opened into memory (so it filters, locates and feeds
// grids like any dataset) or executed for statements without rows. Edited rows are
// written to the update table at once, or, with CachedUpdates, kept until ApplyUpdates.

#include "data/dataset/TDataSet.h"
#include "data/dataset/TParams.h"
#include "data/dataset/TStringList.h"

#include <QPointer>

namespace kferrox {

class SDatabase;

class SQuery : public TDataSet {
    Q_OBJECT
public:
    explicit SQuery(QObject *owner = nullptr);
    ~SQuery() override;

    SDatabase *Connection() const { return FConnection; }
    void SetConnection(SDatabase *value);

    // Changing the lines closes the query and brings Params in line with the text,
    // keeping the values of the parameters that remain.
    TStringList &SQL() { return FSQL; }
    void SetSQL(const TStringList &value) { FSQL.Assign(value); }
    TParams &Params() { return FParams; }
    TParam &ParamByName(const QString &name) { return FParams.ParamByName(name); }

    // The statement as it goes to the database: blocks expanded for the connection's engine.
    QString ExpandedSQL() const;
    void ExecSQL();
    int RowsAffected() const { return FRowsAffected; }

    bool CachedUpdates() const { return FCachedUpdates; }
    void SetCachedUpdates(bool value);
    // Table that edits go to: UpdateTableName, else SMainTable, else the first table
    // after FROM. Rows are found by KeyFields (";"-separated), else by every original value.
    QString UpdateTableName;
    QString KeyFields;
    int ChangeCount() const { return ChangedRowCount(); }
    // Writes the cached changes in one transaction; on failure nothing is kept written and
    // the changes stay cached. Returns the number of rows written.
    int ApplyUpdates();
    void CancelUpdates();

    // Settings the forms carry, without behaviour.
    QString SMainTable;
    int Company = 0;
    QString Criteria, SortCriteria;
    bool DebugMode = false;
    QString SProgramName, SUser, OriginalSQL, SIPcliente, SMaquinaCliente;
    bool SLogSQL = false;
    QString SFiltrarUsuarioLog, SFiltrarProgramaLog, STiempoLog, SHostNameLog, SDataBaseLog, SUserDataBaseLog,
        SPasswordDataBaseLog;

protected:
    void InternalOpen() override;
    void InternalPost(TDataRow &row, bool inserted) override;
    void InternalDelete() override;

private:
    SDatabase &CheckConnection() const;
    void SQLChanged();
    QString TargetTable() const;
    void WriteRow(const TDataRow &row);

    QPointer<SDatabase> FConnection;
    TStringList FSQL;
    TParams FParams;
    int FRowsAffected = 0;
    bool FCachedUpdates = false;
};

} // namespace kferrox
