#pragma once
// The platform's client dataset: rows fetched from a named provider through a remote
// server (or loaded from a data packet, or created empty in memory), a change log of
// what the user changed, and ApplyUpdates, which sends the log back and hands every
// record the server refused to the reconcile handler.

#include "core/Errors.h"
#include "data/dataset/TCustomRemoteServer.h"
#include "data/dataset/TDataSet.h"
#include "data/dataset/TParams.h"

#include <QPointer>

namespace kferrox {

class TClientDataSet;
struct TDataPacket;

// A record the server refused while applying. Context is its position in the delta.
class EReconcileError : public EDatabaseError {
public:
    EReconcileError(const QString &message, int context) : EDatabaseError(message), FContext(context) {}
    int Context() const { return FContext; }

private:
    int FContext;
};

using TReconcileErrorEvent = std::function<void(TClientDataSet &DataSet, const EReconcileError &E,
                                                TUpdateKind UpdateKind, TReconcileAction &Action)>;

class TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject *owner = nullptr);
    ~TClientDataSet() override;

    TCustomRemoteServer *RemoteServer() const { return FRemoteServer; }
    void SetRemoteServer(TCustomRemoteServer *value) { FRemoteServer = value; }
    const QString &ProviderName() const { return FProviderName; }
    void SetProviderName(const QString &value);
    const QString &CommandText() const { return FCommandText; }
    // Keeps the parameters in line with the ":NAME"s of the text (see TParams::ParseSQL).
    virtual void SetCommandText(const QString &value);
    TParams &Params() { return FParams; }
    const TParams &Params() const { return FParams; }
    // -1 fetches every row, 0 only the field definitions. Other values fetch every row
    // too: rows are never left behind on the server.
    int PacketRecords() const { return FPacketRecords; }
    void SetPacketRecords(int value) { FPacketRecords = value; }
    bool LogChanges() const { return TDataSet::LogChanges(); }
    void SetLogChanges(bool value) { TDataSet::SetLogChanges(value); }

    // An empty in-memory dataset with the fields added beforehand.
    void CreateDataSet();
    // Removes every record; in-memory datasets lose them, the change log is cleared.
    void EmptyDataSet();

    // Records with changes not yet applied.
    int ChangeCount() const { return ChangedRowCount(); }
    // Sends the change log to the provider. Records the server applied leave the log;
    // each refused one goes to OnReconcileError. With maxErrors >= 0 and more refusals
    // than that, the server applied nothing and every record stays in the log.
    // Returns the number of refused records.
    int ApplyUpdates(int maxErrors);
    void CancelUpdates();
    void MergeChangeLog();
    void RevertRecord();
    bool Reconciling() const { return FReconcile != nullptr; }

    // Runs the command text on the server as a statement that returns no rows.
    void Execute();
    // Fetches the rows again, staying on the same record number where possible.
    void Refresh();

    // The rows and their field definitions as an XML data packet (docs/data-packet.md).
    QString XMLData() const;
    void SetXMLData(const QString &xml); // replaces the content and opens the dataset
    void SaveToFile(const QString &fileName) const;
    void LoadFromFile(const QString &fileName);

    // Inside the handler the dataset's fields show the refused record: the value sent,
    // OldValue, NewValue (assignable, for raCorrect) and CurValue (the server's).
    TReconcileErrorEvent OnReconcileError;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    Variant GetOldValue(int field) const override;
    Variant GetNewValue(int field) const override;
    void SetNewValue(int field, const Variant &value) override;
    Variant GetCurValue(int field) const override;
    bool InterceptEdit() override;
    TProviderRequest MakeRequest() const;

private:
    struct Reconcile;
    TDataPacket MakePacket() const;
    void LoadPacket(const TDataPacket &packet);
    void CheckProvider(const QString &what) const;
    TDeltaRecord MakeDelta(const TDataRow &row) const;
    TReconcileAction ReconcileRecord(TDataRow &row, const TDeltaRecord &delta, const TApplyError &error);
    void ApplyAction(TDataRow &row, TReconcileAction action, const Reconcile &context);

    QPointer<TCustomRemoteServer> FRemoteServer;
    QString FProviderName;
    QString FCommandText;
    TParams FParams;
    int FPacketRecords = -1;
    std::unique_ptr<TDataPacket> FPendingPacket; // content for the next open
    bool FCreating = false;
    Reconcile *FReconcile = nullptr;
    quint64 FEditAfterReconcile = 0;
};

} // namespace kferrox
