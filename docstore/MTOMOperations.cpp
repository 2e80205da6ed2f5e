/*
 * Holds the table of service operations and uses it both to describe the service and to convert
 * messages. BuildOperations fills the table once; lookups lend entries from it, and the writers
 * and readers take such an entry to know which element names to use. Wrapped operations put
 * parameters inside an element named after the operation and answer with a result child, while
 * message-style ones send and receive a single record as the body. Client and service sides share
 * the same entries, so a changed name affects both directions at once.
 */
#include "docstore/MTOMOperations.h"

#include "soap/SoapNamespaces.h"

using namespace Qt::StringLiterals;

namespace kferrox {

// A message-style body is named after its record type, so several operations can share one element
// name and only the SOAP action tells them apart, as with StampBinaryOnProvider and
// SignDigitalBinaryOnProvider.
QString TMTOMOperation::RequestElement() const
{
    return IsMessageStyle() ? Message->WireType : Name;
}

// Message style answers with the same element it was sent; a wrapped IsServiceOnline answers with
// IsServiceOnlineResponse.
QString TMTOMOperation::ResponseElement() const
{
    return IsMessageStyle() ? Message->WireType : Name + u"Response"_s;
}

namespace {

using H = TMTOMHeaderKind;

TMTOMParameter BytesParameter()
{
    return {u"P_ObjectFileSOAP"_s, TWireKind::Bytes, nullptr, true};
}
TMTOMParameter TextParameter(const QString &name)
{
    return {name, TWireKind::String, nullptr, true};
}
// Keeps the address of the type, not a copy, so the type description must outlive the operation
// table.
TMTOMParameter RecordParameter(const QString &name, const TWireRecordType &type)
{
    return {name, TWireKind::Record, &type, true};
}

// Derives the result element from the wire name, so Version gives VersionResult. The wrapper and
// header stay empty for operations that no client method sends.
TMTOMOperation Outcome(int number, const QString &name, QList<TMTOMParameter> parameters = {},
                       const QString &wrapper = {}, H header = H::None)
{
    return {number,  name,  std::move(parameters), nullptr, name + u"Result"_s, TWireKind::Record,
            wrapper, header};
}
TMTOMOperation Bytes(int number, const QString &name, QList<TMTOMParameter> parameters = {},
                     const QString &wrapper = {}, H header = H::None)
{
    return {number,  name,  std::move(parameters), nullptr, name + u"Result"_s, TWireKind::Bytes,
            wrapper, header};
}
// Leaves the result name empty because the body element itself is the answer; the writers and
// readers that look for a result child must not be given such an operation.
TMTOMOperation Message(int number, const QString &name, const TWireRecordType &type)
{
    return {number, name, {}, &type, QString(), TWireKind::Record, QString(), H::None};
}

QList<TMTOMOperation> BuildOperations()
{
    const auto &header = T_KEY_HEADER_ATACHMENT2::WireType();
    const auto &detail = T_KEY_DETAIL_ATACHMENT2::WireType();
    const auto &keyFile = T_KEY_FILE2::WireType();
    // Each number must equal the row's position. The header kind here feeds the published
    // description, while the client methods pass their own kind to Send, so a change to one needs
    // the same change in the other. Rows 2 and 13 have a wrapper whose name differs from the wire
    // name; lookups go by wire name.
    return {
        Outcome(1, u"CreateTemplateOnProvider"_s,
                {RecordParameter(u"_infoFile"_s, T_FILE_DATABASE2::WireType())}),
        Outcome(2, u"CreateSecureTemplateVarenta"_s, {}, u"CreateTemplateOnProvider"_s, H::DATA),
        Outcome(3, u"TaskAfterSignOnProvider"_s, {}, u"TaskAfterSignOnProvider"_s, H::DATA),
        Outcome(4, u"IsSignatureActive"_s),
        Outcome(5, u"GetSignerFromWebServer"_s, {}, u"GetSignerFromWebServer"_s, H::None),
        Outcome(6, u"GetSecureDocumentVarenta"_s, {BytesParameter()}, u"GetSecureDocumentVarenta"_s, H::DATA),
        Message(7, u"GetSecureDocumentFromProvider"_s, ObjectFileMTOM::WireType()),
        Outcome(8, u"GetTokenSignFromProvider"_s,
                {RecordParameter(u"P_INFO_SIGNER"_s, T_INFO_SIGNER2::WireType())}),
        Message(9, u"ElectronicSignBinaryOnProvider"_s, SignFileMTOM::WireType()),
        Message(10, u"StampBinaryOnProvider"_s, ObjectFileMTOM::WireType()),
        Message(11, u"SignDigitalBinaryOnProvider"_s, ObjectFileMTOM::WireType()),
        Message(12, u"LoadFileOnNativeStorage"_s, ObjectFileMTOM::WireType()),
        Outcome(13, u"LoadFileOnNativeStorageVarenta"_s, {BytesParameter()}, u"LoadFileOnNativeStorage"_s,
                H::DATA),
        Outcome(14, u"MigrateFileOnNativeStorage"_s, {BytesParameter()}, u"MigrateFileOnNativeStorage"_s,
                H::DATA),
        Outcome(15, u"CopyFileOnNativeStorage"_s,
                {RecordParameter(u"P_KEY_COPY"_s, T_KEY_COPY_ATACHMENT2::WireType())}),
        Outcome(16, u"ViewListOfAttachments"_s, {}, u"ViewListOfAttachments"_s, H::KEY),
        Bytes(17, u"GetFileFromNativeStorage"_s, {}, u"GetFileFromNativeStorage"_s, H::INFO),
        Outcome(18, u"DropFileOnNativeStorage"_s, {}, u"DropFileOnNativeStorage"_s, H::INFO),
        Outcome(19, u"DropAllFilesOnNativeStorage"_s, {}, u"DropAllFilesOnNativeStorage"_s, H::INFO),
        Outcome(20, u"CreateItemsAppSettings"_s),
        Outcome(21, u"SetDBConnectionAppSettings"_s,
                {TextParameter(u"CONN"_s), TextParameter(u"PROVIDER"_s)}),
        Outcome(22, u"SetImpersonationAppSettings"_s,
                {TextParameter(u"USER"_s), TextParameter(u"PASSWORD"_s), TextParameter(u"DOMAIN"_s)}),
        Outcome(23, u"IsServiceOnline"_s, {}, u"IsServiceOnline"_s, H::None),
        Outcome(24, u"VerifyConfigurationSettings"_s),
        Message(25, u"LoadFileInServer"_s, ObjectFileSOAP::WireType()),
        Bytes(26, u"GetFileUploadFromDataBase"_s),
        Outcome(27, u"DeleteFileOnDataBase"_s),
        Outcome(28, u"DeleteAllFileOnDataBase"_s),
        Outcome(29, u"GetFileNameFromDataBase"_s),
        Outcome(30, u"GetFileNameFromGuidW"_s, {RecordParameter(u"P_KEY_FILE"_s, header)}),
        Outcome(31, u"GetFileNameFromDataBaseW"_s, {RecordParameter(u"P_KEY_FILE"_s, keyFile)}),
        Bytes(32, u"GetFileUploadFromDataBaseW"_s, {RecordParameter(u"P_KEY_FILE"_s, keyFile)}),
        Outcome(33, u"DeleteFileOnDataBaseW"_s, {RecordParameter(u"P_KEY_FILE"_s, keyFile)}),
        Outcome(34, u"DropFileFromStorageGUID"_s, {RecordParameter(u"P_KEY_FILE"_s, header)}),
        Outcome(35, u"DropFileOnNativeStorageW"_s, {RecordParameter(u"P_KEY_FILE"_s, detail)}),
        Outcome(36, u"DropAllFilesOnNativeStorageW"_s, {RecordParameter(u"P_KEY_FILE"_s, detail)}),
        Bytes(37, u"GetFileFromNativeStorageW"_s, {RecordParameter(u"P_KEY_FILE"_s, detail)}),
        Bytes(38, u"GetFileFromStorageGUID"_s, {RecordParameter(u"P_KEY_FILE"_s, header)}),
        Outcome(39, u"ViewListOfAttachmentsW"_s, {RecordParameter(u"P_KEY_FILE"_s, header)}),
        Outcome(40, u"Version"_s),
    };
}

// Converted from the view once and then shared, since nearly every element written here needs it.
const QString &ServiceNs()
{
    static const QString ns = MTOMNs::Service.toString();
    return ns;
}

SoapTypeRef XsdType(const char16_t *name)
{
    return {SoapNs::Xsd.toString(), QString::fromUtf16(name)};
}

// Enum and Record kinds dereference the matching pointer, so a field of either kind must have it
// set.
SoapTypeRef TypeOf(const TWireField &field)
{
    switch (field.Kind) {
    case TWireKind::Int:
        return XsdType(u"int");
    case TWireKind::Long:
        return XsdType(u"long");
    case TWireKind::String:
        return XsdType(u"string");
    case TWireKind::Bytes:
        return XsdType(u"base64Binary");
    case TWireKind::Enum:
        return {field.Enum->Namespace, field.Enum->Name};
    case TWireKind::Record:
        return {field.Record->Namespace, field.Record->WireType};
    }
    // Reached only for a value outside the enumeration, which is then described as a string.
    return XsdType(u"string");
}

SoapFieldDescription Describe(const TWireField &field)
{
    return {field.WireName, TypeOf(field), field.Nillable, true, QString()};
}

SoapFieldDescription Describe(const TMTOMParameter &parameter)
{
    // Recasts the parameter as a field so that both go through the same type mapping. The enum
    // pointer is null, so a parameter must never have the Enum kind.
    TWireField field{parameter.Name,     parameter.Name,   parameter.Kind,
                     parameter.Nillable, parameter.Record, nullptr};
    return Describe(field);
}

// Returns a reference into the response, valid only while that message lives. An empty body or a
// wrong element raises the general error, which CallOutcome turns into code -1 instead of letting
// it escape.
const SoapNode &ResponseWrapper(const TMTOMOperation &operation, const SoapMessage &response)
{
    const SoapNode *wrapper = response.BodyElement();
    if (!wrapper)
        throw ESOAPMessageError(u"La respuesta de %1 tiene el Body vacío"_s.arg(operation.Name));
    if (!wrapper->Is(MTOMNs::Service, operation.ResponseElement()))
        throw ESOAPMessageError(u"La respuesta de %1 trae <%2> (%3) en lugar de <%4>"_s.arg(
            operation.Name, wrapper->Name, wrapper->Namespace, operation.ResponseElement()));
    return *wrapper;
}

const SoapNode &ResultElement(const TMTOMOperation &operation, const SoapMessage &response)
{
    const SoapNode &wrapper = ResponseWrapper(operation, response);
    const SoapNode *result = wrapper.Child(MTOMNs::Service, operation.ResultName);
    // Raised as its own type because the wrapper was right and only the result is absent;
    // CallOutcome passes this one on to its caller.
    if (!result)
        throw EMTOMResultMissing(
            u"La respuesta de %1 no trae el elemento %2"_s.arg(operation.Name, operation.ResultName));
    return *result;
}

} // namespace

const QList<TMTOMOperation> &MTOMOperations()
{
    // Built on first use and never changed, so references and pointers to its entries stay valid
    // for the rest of the run.
    static const QList<TMTOMOperation> operations = BuildOperations();
    return operations;
}

const TMTOMOperation *FindMTOMOperation(const QString &name)
{
    for (const TMTOMOperation &operation : MTOMOperations()) {
        // The match is exact and case-sensitive; an unknown name ends in null, which MTOMOperation
        // turns into an exception.
        if (operation.Name == name)
            return &operation;
    }
    return nullptr;
}

const TMTOMOperation &MTOMOperation(const QString &name)
{
    if (const TMTOMOperation *operation = FindMTOMOperation(name))
        return *operation;
    throw ESOAPMessageError(u"%1 no es una operación de %2"_s.arg(name, MTOMInterfaceName));
}

QString MTOMSoapAction(const QString &operationName)
{
    // Fills the name into the pattern, so IsServiceOnline gives an action ending in
    // /IMTOMServiceManager/IsServiceOnline.
    return MTOMActionPattern.toString().replace(u"%operationName%"_s, operationName);
}

// Declares what the HeaderBlocks methods write. The two lists are kept by hand, so a block added,
// renamed or moved in one must be changed in the other as well, or the description no longer
// matches the requests.
QList<SoapFieldDescription> MTOMHeaderBlocks(TMTOMHeaderKind kind)
{
    auto block = [](const char16_t *name, const char16_t *type) {
        // Header blocks are declared not nillable and carry the service namespace, whereas the
        // descriptions of fields and parameters leave the namespace text empty.
        return SoapFieldDescription{QString::fromUtf16(name), XsdType(type), false, true, ServiceNs()};
    };
    switch (kind) {
    case H::None:
        return {};
    case H::KEY:
        return {block(u"EMPRESA", u"int"), block(u"GUID", u"string")};
    case H::INFO:
        return {block(u"EMPRESA", u"int"), block(u"KEY", u"int"), block(u"CURRENT", u"unsignedInt")};
    case H::DATA:
        return {block(u"EMPRESA", u"int"),  block(u"TABLA", u"string"), block(u"PROGRAMA", u"string"),
                block(u"LLAVE", u"string"), block(u"FILE", u"string"),  block(u"TIPO", u"int"),
                block(u"GUID", u"string")};
    }
    return {};
}

SoapServiceDescription MTOMServiceDescription()
{
    SoapServiceDescription service;
    service.ServiceName = MTOMServiceName.toString();
    service.PortName = MTOMPortName.toString();
    service.InterfaceName = MTOMInterfaceName.toString();
    service.Namespace = ServiceNs();
    service.ActionPattern = MTOMActionPattern.toString();
    // Describes the record types first, then the enumeration, then the operations, which refer to
    // those types by name.
    for (const TWireRecordType *type : MTOMWireTypes()) {
        SoapComplexTypeDescription described{type->Namespace, type->WireType, {}};
        for (const TWireField &field : type->Fields)
            described.Fields.append(Describe(field));
        service.Types.append(described);
    }
    const TWireEnumType &options = T_OPTIONS_Type();
    service.Enums.append({options.Namespace, options.Name, options.Values});
    for (const TMTOMOperation &operation : MTOMOperations()) {
        SoapOperationDescription described;
        described.Name = operation.Name;
        // A message-style operation is described by its record type alone and gets no parameter or
        // result entries.
        if (operation.IsMessageStyle()) {
            described.MessageType = operation.Message->WireType;
        } else {
            for (const TMTOMParameter &parameter : operation.Parameters)
                described.Parameters.append(Describe(parameter));
            // The result is either raw bytes or the outcome record; any kind other than Bytes is
            // described as T_SALIDA.
            const SoapTypeRef result = operation.ResultKind == TWireKind::Bytes
                                           ? XsdType(u"base64Binary")
                                           : SoapTypeRef{MTOMNs::Data(), u"T_SALIDA"_s};
            described.Results.append({operation.ResultName, result, true, true, QString()});
        }
        described.Headers = MTOMHeaderBlocks(operation.Header);
        service.Operations.append(described);
    }
    return service;
}

void RegisterMTOMService()
{
    SoapRegistry::Register(MTOMServiceDescription());
}

// Matches arguments to parameters by position. The kind of each value, not the declared kind of
// the parameter, decides how it is written, so the caller must supply the right one: text given
// for a Bytes parameter goes out as text.
SoapElement WriteMTOMRequest(const TMTOMOperation &operation, const QList<TMTOMValue> &arguments)
{
    if (operation.IsMessageStyle())
        throw ESOAPMessageError(
            u"%1 lleva un mensaje %2, no parámetros"_s.arg(operation.Name, operation.Message->WireType));
    // Too many arguments would index past the parameter list below, so they are refused before
    // anything is built. Fewer are accepted: one argument for SetDBConnectionAppSettings writes
    // CONN and omits PROVIDER.
    if (arguments.size() > operation.Parameters.size())
        throw ESOAPMessageError(u"%1 recibe %2 parámetros y se le dieron %3"_s.arg(operation.Name)
                                    .arg(operation.Parameters.size())
                                    .arg(arguments.size()));
    SoapElement wrapper(ServiceNs(), operation.Name);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const TMTOMParameter &parameter = operation.Parameters.at(i);
        const TMTOMValue &value = arguments.at(i);
        switch (value.ValueKind) {
        // Writes no element at all, which lets a caller skip a parameter in the middle and still
        // give a later one.
        case TMTOMValue::Kind::Absent:
            break;
        case TMTOMValue::Kind::Nil:
            wrapper.AddChild(SoapElement::WithNil(ServiceNs(), parameter.Name));
            break;
        case TMTOMValue::Kind::Text:
            wrapper.AddText(ServiceNs(), parameter.Name, value.Text);
            break;
        case TMTOMValue::Kind::Bytes:
            wrapper.AddChild(SoapElement::WithBytes(ServiceNs(), parameter.Name, value.Bytes));
            break;
        case TMTOMValue::Kind::Record:
            // A record value without an object is sent as an explicit nil rather than being
            // dropped.
            if (!value.Record)
                wrapper.AddChild(SoapElement::WithNil(ServiceNs(), parameter.Name));
            else
                wrapper.AddChild(value.Record->ToElement(ServiceNs(), parameter.Name));
            break;
        }
    }
    return wrapper;
}

// The element takes its name from the record's type, which is the name RequestElement expects for
// a message-style operation.
SoapElement WriteMTOMMessage(const TWireRecord &message)
{
    return message.ToElement(ServiceNs(), message.Type().WireType);
}

// The reverse of WriteMTOMRequest. The list has one entry per parameter in table order, so callers
// can index it without checking its length.
QList<TMTOMValue> ReadMTOMRequest(const TMTOMOperation &operation, const SoapNode &wrapper)
{
    if (!wrapper.Is(MTOMNs::Service, operation.RequestElement()))
        throw ESOAPMessageError(
            u"Se esperaba <%1> y llegó <%2>"_s.arg(operation.RequestElement(), wrapper.Name));
    QList<TMTOMValue> values;
    for (const TMTOMParameter &parameter : operation.Parameters) {
        // Found by name, so a missing element leaves an Absent entry and does not shift the
        // others: a request with just PROVIDER gives Absent for CONN, then the text.
        const SoapNode *node = wrapper.Child(MTOMNs::Service, parameter.Name);
        if (!node) {
            values.append(TMTOMValue());
        } else if (node->IsNil()) {
            // Nil is tested before the kind, so an explicit nil stays distinct from both a missing
            // element and an empty value.
            values.append(TMTOMValue::Nil());
        } else if (parameter.Kind == TWireKind::Bytes) {
            values.append(TMTOMValue::FromBytes(node->Base64Bytes()));
        } else if (parameter.Kind == TWireKind::Record) {
            // The parameter's type creates the matching record, which then reads its own fields
            // from the node.
            std::shared_ptr<TWireRecord> record = parameter.Record->Create();
            record->ReadFields(*node);
            values.append(TMTOMValue::FromRecord(std::move(record)));
        } else {
            values.append(TMTOMValue::FromText(node->Text()));
        }
    }
    return values;
}

// Needs a wrapped operation, since the outcome is stored under the result name and a message-style
// entry has none.
SoapElement WriteMTOMOutcome(const TMTOMOperation &operation, const T_SALIDA2 &outcome)
{
    SoapElement wrapper(ServiceNs(), operation.ResponseElement());
    wrapper.AddChild(outcome.ToElement(ServiceNs(), operation.ResultName));
    return wrapper;
}

SoapElement WriteMTOMBytes(const TMTOMOperation &operation, const QByteArray &bytes, bool nil)
{
    SoapElement wrapper(ServiceNs(), operation.ResponseElement());
    // The nil flag wins over the bytes, which are then ignored; an empty array without the flag is
    // still written as a byte value.
    if (nil)
        wrapper.AddChild(SoapElement::WithNil(ServiceNs(), operation.ResultName));
    else
        wrapper.AddChild(SoapElement::WithBytes(ServiceNs(), operation.ResultName, bytes));
    return wrapper;
}

std::unique_ptr<T_SALIDA2> ReadMTOMOutcome(const TMTOMOperation &operation, const SoapMessage &response)
{
    const SoapNode &result = ResultElement(operation, response);
    // A nil result has no code or description to read, so it counts as missing instead of passing
    // for an outcome with default values.
    if (result.IsNil())
        throw EMTOMResultMissing(
            u"La respuesta de %1 trae %2 vacío (nil)"_s.arg(operation.Name, operation.ResultName));
    auto outcome = std::make_unique<T_SALIDA2>();
    outcome->ReadFields(result);
    return outcome;
}

QByteArray ReadMTOMBytes(const TMTOMOperation &operation, const SoapMessage &response)
{
    const SoapNode &result = ResultElement(operation, response);
    // Nil and zero-length content both come back empty, so the caller cannot tell them apart from
    // the return value.
    return result.IsNil() ? QByteArray() : result.Base64Bytes();
}

void ReadMTOMMessage(const TMTOMOperation &operation, const SoapMessage &response, TWireRecord &message)
{
    // The wrapper is itself the record, so there is no result child to look for. It is checked
    // before any field is read, so a wrong or empty body leaves the caller's message untouched.
    const SoapNode &wrapper = ResponseWrapper(operation, response);
    message.ReadFields(wrapper);
}

} // namespace kferrox
