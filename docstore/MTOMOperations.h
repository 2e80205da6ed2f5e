#pragma once
// The operations of IMTOMServiceManager in declaration order: wire name, parameters,
// result, and the client wrapper and header record that send it. Requests and responses of
// every operation are written and read from this one table.

#include "docstore/WireTypes.h"
#include "soap/ServiceDescription.h"
#include "soap/SoapErrors.h"
#include "soap/SoapReader.h"

#include <QList>
#include <QString>

#include <memory>

namespace kferrox {

inline constexpr QStringView MTOMServiceName = u"SMTOMServiceManager";
inline constexpr QStringView MTOMPortName = u"BasicHttpBinding_IMTOMServiceManager";
inline constexpr QStringView MTOMInterfaceName = u"IMTOMServiceManager";
inline constexpr QStringView MTOMActionPattern =
    u"Corvanta.MTOM.Documentation/IMTOMServiceManager/%operationName%";
inline constexpr QStringView MTOMServicePath = u"/MTOMServiceManager/SMTOMServiceManager.svc";

// The header record a client wrapper attaches to the request.
enum class TMTOMHeaderKind { None, KEY, INFO, DATA };

struct TMTOMParameter {
    QString Name;
    TWireKind Kind = TWireKind::String; // String, Bytes or Record
    const TWireRecordType *Record = nullptr;
    bool Nillable = true;
};

struct TMTOMOperation {
    int Number = 0; // position in the interface, from 1
    QString Name;   // wire name
    QList<TMTOMParameter> Parameters;
    const TWireRecordType *Message = nullptr; // message style: request and response body type
    QString ResultName;                       // wrapped: <Name>Result
    TWireKind ResultKind = TWireKind::Record; // Record (T_SALIDA) or Bytes
    QString Wrapper;                          // client method that sends it; empty: declared only
    TMTOMHeaderKind Header = TMTOMHeaderKind::None;

    bool IsMessageStyle() const { return Message != nullptr; }
    QString RequestElement() const;
    QString ResponseElement() const;
};

const QList<TMTOMOperation> &MTOMOperations();
const TMTOMOperation *FindMTOMOperation(const QString &name);
// Raises ESOAPMessageError for a name outside the interface.
const TMTOMOperation &MTOMOperation(const QString &name);
QString MTOMSoapAction(const QString &operationName);

// The header blocks each header record writes, in order, as they are declared to peers.
QList<SoapFieldDescription> MTOMHeaderBlocks(TMTOMHeaderKind kind);
// The full service description (types, operations, headers); registering is idempotent.
SoapServiceDescription MTOMServiceDescription();
void RegisterMTOMService();

// A parameter or result value: absent, nil, text, bytes or a record.
struct TMTOMValue {
    enum class Kind { Absent, Nil, Text, Bytes, Record };
    Kind ValueKind = Kind::Absent;
    QString Text;
    QByteArray Bytes;
    std::shared_ptr<TWireRecord> Record;

    static TMTOMValue Nil() { return {Kind::Nil, {}, {}, {}}; }
    static TMTOMValue FromText(QString text) { return {Kind::Text, std::move(text), {}, {}}; }
    static TMTOMValue FromBytes(QByteArray bytes) { return {Kind::Bytes, {}, std::move(bytes), {}}; }
    static TMTOMValue FromRecord(std::shared_ptr<TWireRecord> record)
    {
        return {Kind::Record, {}, {}, std::move(record)};
    }
};

// The result element is missing from an otherwise readable answer. The client object lets
// this one escape to its caller.
class EMTOMResultMissing : public ESOAPMessageError {
public:
    using ESOAPMessageError::ESOAPMessageError;
};

// Request bodies. Wrapped: one argument per parameter, in order (fewer: the rest are left
// out). Message style: the message record itself.
SoapElement WriteMTOMRequest(const TMTOMOperation &operation, const QList<TMTOMValue> &arguments);
SoapElement WriteMTOMMessage(const TWireRecord &message);
// Reads the arguments of a wrapped request body (the operation's element), one per parameter.
QList<TMTOMValue> ReadMTOMRequest(const TMTOMOperation &operation, const SoapNode &wrapper);

// Response bodies, written by the service.
SoapElement WriteMTOMOutcome(const TMTOMOperation &operation, const T_SALIDA2 &outcome);
SoapElement WriteMTOMBytes(const TMTOMOperation &operation, const QByteArray &bytes, bool nil = false);

// Responses, read by the client. The wrapper element must be the operation's response
// (ESOAPMessageError otherwise); a missing or nil T_SALIDA result raises EMTOMResultMissing.
std::unique_ptr<T_SALIDA2> ReadMTOMOutcome(const TMTOMOperation &operation, const SoapMessage &response);
// A nil byte result reads as an empty array; a missing one raises EMTOMResultMissing.
QByteArray ReadMTOMBytes(const TMTOMOperation &operation, const SoapMessage &response);
// Message style: the answer replaces the fields of `message` in place.
void ReadMTOMMessage(const TMTOMOperation &operation, const SoapMessage &response, TWireRecord &message);

} // namespace kferrox
