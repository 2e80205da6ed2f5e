#pragma once
// What a client dataset needs of the connection that reaches its provider: open the
// provider with a command and parameters, send back a change log, run a command that
// returns no rows. The application-server connection implements it; tests may too.

#include "core/Variant.h"
#include "data/dataset/DBTypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace kferrox {

struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0;
    bool Required = false;
};

struct TProviderRequest {
    QString ProviderName;
    QString CommandText;
    QList<QPair<QString, Variant>> Params; // typed values, by name
    int PacketRecords = -1;
};

struct TProviderPacket {
    QList<TFieldDef> Fields;
    QList<VariantArray> Rows; // values in field order, typed by their field
};

// Takes a provider's answer as it arrives: the field definitions once, then each row, so that
// no whole copy of the result is held on the way.
class TPacketReceiver {
public:
    virtual ~TPacketReceiver() = default;
    virtual void Fields(const QList<TFieldDef> &fields) = 0;
    virtual void Row(VariantArray &&values) = 0;
};

// One changed record. For a modify, Old holds every field as fetched and New only the
// changed ones; an insert has New only, a delete Old only.
struct TDeltaRecord {
    TUpdateKind Kind = TUpdateKind::ukModify;
    QList<QPair<QString, Variant>> Old;
    QList<QPair<QString, Variant>> New;
};

struct TApplyError {
    int Index = -1; // position in the delta
    QString Message;
    std::optional<QHash<QString, Variant>> Current; // the row as the server holds it now
};

struct TApplyResult {
    int Applied = 0;
    QList<TApplyError> Errors;
};

class TCustomRemoteServer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString Name() const { return objectName(); }
    void SetName(const QString &value) { setObjectName(value); }

    virtual bool Connected() const = 0;
    virtual void SetConnected(bool value) = 0;

    // Each connects first when needed; failures raise (EInOutError when the server
    // cannot be reached, EDatabaseError for a statement the server refused).
    virtual TProviderPacket OpenProvider(const TProviderRequest &request) = 0;
    // The same answer handed to `receiver` as it arrives; by default through OpenProvider.
    // A failure raises, also after some rows were handed over.
    virtual void ReadProvider(const TProviderRequest &request, TPacketReceiver &receiver)
    {
        TProviderPacket packet = OpenProvider(request);
        receiver.Fields(packet.Fields);
        for (VariantArray &row : packet.Rows)
            receiver.Row(std::move(row));
    }
    virtual TApplyResult ApplyProvider(const TProviderRequest &request, const QList<TDeltaRecord> &delta,
                                       int maxErrors) = 0;
    virtual void ExecuteCommand(const TProviderRequest &request) = 0;
};

} // namespace kferrox
