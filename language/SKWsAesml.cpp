/*
 * Writes and reads the SOAP bodies of the translation service, describes the service for the
 * registry and the WSDL, and makes the client's calls. A proxy method builds an operation wrapper,
 * Call sends it using the SOAP action from the registered description, and a reader checks the
 * answer's wrapper before taking its fields. Arrays go through AnyTypeItem and AnyTypeValue, which
 * call themselves for nested arrays. A field that is not assigned is left out when writing, and
 * one that is missing reads back as nullopt.
 */
#include "language/SKWsAesml.h"

#include "soap/SoapClient.h"
#include "soap/SoapErrors.h"
#include "soap/SoapNamespaces.h"

#include <QDomDocument>
#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

const QString kArrayType = u"ArrayOfanyType"_s;
// Serves as the element name of an array's items; the declared type of those items happens to have
// the same name in the XML Schema namespace.
const QString kItem = u"anyType"_s;
const QString kResponseType = u"TServiceResponse"_s;

QString Xsd()
{
    return SoapNs::Xsd.toString();
}

SoapFieldDescription Field(const QString &name, const QString &typeNs, const QString &type, bool nillable)
{
    return SoapFieldDescription{name, SoapTypeRef{typeNs, type}, nillable, true, QString()};
}

SoapFieldDescription TextField(const QString &name)
{
    return Field(name, Xsd(), u"string"_s, true);
}

// Unlike texts and arrays, a number is declared as not nillable.
SoapFieldDescription IntField(const QString &name)
{
    return Field(name, Xsd(), u"int"_s, false);
}

SoapFieldDescription ArrayField(const QString &name)
{
    return Field(name, SKWsAesml::ArraysNamespace(), kArrayType, true);
}

SoapFieldDescription ResponseField(const QString &name)
{
    return Field(name, SKWsAesml::DataNamespace(), kResponseType, true);
}

// A member of a received record: in its own namespace, or by name from a peer that is
// loose with namespaces.
const SoapNode *Member(const SoapNode &node, const QString &ns, const QString &name)
{
    // The exact namespace is tried first, so a child of the same name from another namespace is
    // taken only when there is no proper one.
    if (const SoapNode *child = node.Child(ns, name))
        return child;
    return node.ChildAnyNamespace(name);
}

std::optional<QString> TextMember(const SoapNode &node, const QString &ns, const QString &name)
{
    const SoapNode *child = Member(node, ns, name);
    // Missing and nil stay apart: a missing element gives nullopt, a nil one an assigned but empty
    // text.
    if (!child)
        return std::nullopt;
    return child->IsNil() ? QString() : child->Text();
}

std::optional<int> IntMember(const SoapNode &node, const QString &ns, const QString &name)
{
    const SoapNode *child = Member(node, ns, name);
    if (!child)
        return std::nullopt;
    return child->ToInt();
}

std::optional<VariantArray> ArrayMember(const SoapNode &node, const QString &ns, const QString &name)
{
    const SoapNode *child = Member(node, ns, name);
    if (!child)
        return std::nullopt;
    // The same distinction as for texts: a nil array reads as an assigned array without values.
    return child->IsNil() ? VariantArray() : AnyTypeArrayFrom(*child);
}

void AddText(SoapElement &parent, const QString &ns, const QString &name, const std::optional<QString> &value)
{
    // Only the optional is tested, so an assigned empty text still travels as an element.
    if (value)
        parent.AddText(ns, name, *value);
}

void AddInt(SoapElement &parent, const QString &ns, const QString &name, const std::optional<int> &value)
{
    if (value)
        parent.AddText(ns, name, QString::number(*value));
}

void CheckWrapper(const SoapNode &wrapper, const QString &expected)
{
    // Only the name is compared, so a wrapper in another namespace passes, in line with the
    // lenient lookup in Member.
    if (wrapper.Name != expected)
        throw ESOAPMessageError(
            u"El servicio de traducción respondió <%1> donde se esperaba <%2>"_s.arg(wrapper.Name, expected));
}

QString XsdDouble(double value)
{
    // XML Schema spells these values NaN, INF and -INF, while QString::number would write them in
    // lower case.
    if (std::isnan(value))
        return u"NaN"_s;
    if (std::isinf(value))
        return value > 0 ? u"INF"_s : u"-INF"_s;
    // Gives the fewest digits that read back as the same double, so 0.1 travels as 0.1 and no
    // precision is lost.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

double ParseXsdDouble(const SoapNode &node)
{
    // XML Schema allows white space around a number, so it is trimmed before the exact comparisons
    // below.
    const QString text = node.Text().trimmed();
    if (text == u"INF")
        return INFINITY;
    if (text == u"-INF")
        return -INFINITY;
    if (text == u"NaN")
        return NAN;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        throw ESOAPMessageError(u"El elemento %1 no contiene un número: '%2'"_s.arg(node.Name, text));
    return value;
}

bool ParseXsdBoolean(const SoapNode &node)
{
    // These four spellings are the whole XML Schema set and case matters: "True" raises the error
    // below.
    const QString text = node.Text().trimmed();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    throw ESOAPMessageError(u"El elemento %1 no contiene un valor lógico: '%2'"_s.arg(node.Name, text));
}

TDateTime ParseXsdDateTime(const SoapNode &node)
{
    const QString text = node.Text().trimmed();
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid())
        throw ESOAPMessageError(u"El elemento %1 no contiene una fecha: '%2'"_s.arg(node.Name, text));
    // A text without an offset is parsed as local time and stays as it is. One with an offset is
    // converted first: 12:00:00Z becomes 14:00 local time at UTC+2.
    if (value.timeSpec() != Qt::LocalTime)
        value = value.toLocalTime();
    return TDateTime::FromQDateTime(value);
}

// Writes one value with the xsi:type from which AnyTypeValue picks the variant kind again. A nil
// item carries no type, so Empty and Null both come back as Null.
SoapElement AnyTypeItem(const Variant &value)
{
    SoapElement item(SKWsAesml::ArraysNamespace(), kItem);
    auto typed = [&](const QString &text, const char16_t *type) {
        item.SetText(text);
        item.SetXsiType(Xsd(), QString::fromUtf16(type));
    };
    switch (value.kind()) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
        item.SetNil();
        break;
    case Variant::Kind::Bool:
        typed(value.ToBool() ? u"true"_s : u"false"_s, u"boolean");
        break;
    case Variant::Kind::SmallInt:
        typed(value.ToString(), u"short");
        break;
    case Variant::Kind::Integer:
        typed(value.ToString(), u"int");
        break;
    case Variant::Kind::Int64:
        typed(value.ToString(), u"long");
        break;
    case Variant::Kind::Double:
        typed(XsdDouble(value.ToDouble()), u"double");
        break;
    case Variant::Kind::DateTime:
        typed(value.ToDateTime().ToQDateTime().toString(Qt::ISODateWithMs), u"dateTime");
        break;
    case Variant::Kind::String:
        typed(value.ToString(), u"string");
        break;
    case Variant::Kind::Bytes:
        // Bytes go through SetBytes instead of the helper, which takes text only.
        item.SetBytes(value.ToBytes());
        item.SetXsiType(Xsd(), u"base64Binary"_s);
        break;
    case Variant::Kind::Array:
        item.SetXsiType(SKWsAesml::ArraysNamespace(), kArrayType);
        // Each element becomes an item in turn, so arrays nest to any depth and keep their order.
        for (const Variant &element : value.ToArray())
            item.AddChild(AnyTypeItem(element));
        break;
    }
    return item;
}

Variant AnyTypeValue(const SoapNode &item)
{
    // Nil is tested before the type, so a nil item gives Null even when it declares one.
    if (item.IsNil())
        return Variant::Null();
    if (item.XsiTypeNamespace == SKWsAesml::ArraysNamespace() && item.XsiTypeName == kArrayType)
        return Variant(AnyTypeArrayFrom(item));
    // An item without a type, or with a type from a namespace not handled here, is kept as text
    // instead of being refused.
    if (item.XsiTypeNamespace != SoapNs::Xsd)
        return Variant(item.Text());
    const QString &type = item.XsiTypeName;
    // short has its own case so that a SmallInt comes back as a SmallInt and not as an Integer.
    if (type == u"short")
        return Variant::SmallInt(static_cast<qint16>(item.ToInt()));
    // All values of these types fit an int: unsignedShort ends at 65535. unsignedInt goes up to
    // 4294967295 and therefore joins long below.
    if (type == u"int" || type == u"unsignedShort" || type == u"byte" || type == u"unsignedByte")
        return Variant(item.ToInt());
    if (type == u"long" || type == u"unsignedInt")
        return Variant(item.ToInt64());
    // decimal also becomes a double, so digits beyond a double's precision are rounded.
    if (type == u"double" || type == u"float" || type == u"decimal")
        return Variant(ParseXsdDouble(item));
    if (type == u"boolean")
        return Variant(ParseXsdBoolean(item));
    if (type == u"dateTime")
        return Variant(ParseXsdDateTime(item));
    if (type == u"base64Binary")
        return Variant(item.Base64Bytes());
    // Takes string and the remaining schema types, date for example, as plain text.
    return Variant(item.Text());
}

} // namespace

namespace SKWsAesml {

QString ServiceNamespace()
{
    return SoapNs::WcfDefaultService.toString();
}

QString DataNamespace()
{
    return SoapNs::DataContractNamespace(u"Varenta.Aesml.Common");
}

QString ArraysNamespace()
{
    return SoapNs::WcfArrays.toString();
}

// The operation and field names here are written again in the AesmlWire functions and the proxy
// methods. A name changed in one place has to change in the others, odd spelling included, or
// description and messages no longer agree.
SoapServiceDescription Description()
{
    SoapServiceDescription d;
    d.ServiceName = ServiceName.toString();
    d.PortName = PortName.toString();
    d.InterfaceName = InterfaceName.toString();
    d.Namespace = ServiceNamespace();
    // The placeholder stays in the pattern; Call asks the description for the action of a single
    // operation.
    d.ActionPattern = ServiceNamespace() + InterfaceName.toString() + u"/%operationName%"_s;
    d.Types = {
        {DataNamespace(), kResponseType, {TextField(u"Especification"_s), IntField(u"ExitCode"_s)}},
        {ArraysNamespace(), kArrayType, {Field(kItem, Xsd(), u"anyType"_s, true)}},
    };
    // The two array operations differ only in their name, which also names the result: Translate
    // answers TranslateResult, pDataOUT and pStError.
    auto arrayOperation = [](const QString &name) {
        SoapOperationDescription op;
        op.Name = name;
        op.Parameters = {ArrayField(u"pDataIN"_s)};
        op.Results = {IntField(name + u"Result"_s), ArrayField(u"pDataOUT"_s), TextField(u"pStError"_s)};
        return op;
    };
    SoapOperationDescription especification;
    especification.Name = u"GetEspecificactionByLenguage"_s;
    especification.Parameters = {TextField(u"LangId"_s), TextField(u"ProgramId"_s)};
    especification.Results = {ResponseField(u"GetEspecificactionByLenguageResult"_s)};
    SoapOperationDescription byApi;
    byApi.Name = u"TranslateByAPI"_s;
    byApi.Parameters = {TextField(u"Text"_s), TextField(u"Source"_s), TextField(u"Target"_s)};
    byApi.Results = {ResponseField(u"TranslateByAPIResult"_s)};
    d.Operations = {arrayOperation(u"Translate"_s), arrayOperation(u"Diccionario"_s), especification, byApi};
    return d;
}

void RegisterInterfaceService()
{
    SoapRegistry::Register(Description());
}

// The shared writer has no notion of repeated fields; the array's item is the one here.
// Read without namespace processing, so every declaration is written back as it was.
QByteArray Wsdl(const QString &address)
{
    QDomDocument document;
    document.setContent(WriteWsdl(Description(), address), false);
    // Without namespace processing an element is found by its name as written, so this search
    // relies on the writer using the prefix xsd.
    const QDomNodeList types = document.elementsByTagName(u"xsd:complexType"_s);
    for (int i = 0; i < types.size(); ++i) {
        QDomElement type = types.at(i).toElement();
        // Only the array type has a repeated item; the fields of other types keep their single
        // occurrence.
        if (type.attribute(u"name"_s) != kArrayType)
            continue;
        const QDomNodeList items = type.elementsByTagName(u"xsd:element"_s);
        // QDom elements are handles to shared nodes, so setting the attribute on this temporary
        // changes the document itself.
        for (int j = 0; j < items.size(); ++j)
            items.at(j).toElement().setAttribute(u"maxOccurs"_s, u"unbounded"_s);
    }
    return document.toByteArray(1);
}

} // namespace SKWsAesml

// An empty array gives an element without items, which the reader tells apart from a missing
// element.
SoapElement AnyTypeArrayElement(const QString &ns, const QString &name, const VariantArray &values)
{
    SoapElement array(ns, name);
    for (const Variant &value : values)
        array.AddChild(AnyTypeItem(value));
    return array;
}

VariantArray AnyTypeArrayFrom(const SoapNode &node)
{
    VariantArray values;
    // Items are matched by name whatever their namespace, in document order; children with other
    // names are skipped.
    for (const SoapNode &item : node.Children)
        if (item.Name == kItem)
            values.append(AnyTypeValue(item));
    return values;
}

SoapElement TServiceResponse2::ToElement(const QString &ns, const QString &name) const
{
    SoapElement element(ns, name);
    const QString data = SKWsAesml::DataNamespace();
    AddText(element, data, u"Especification"_s, Especification);
    AddInt(element, data, u"ExitCode"_s, ExitCode);
    return element;
}

// Does not check the node's own name; ReadServiceResponse has already picked the right element.
// Missing members stay unassigned.
TServiceResponse2 TServiceResponse2::FromNode(const SoapNode &node)
{
    const QString data = SKWsAesml::DataNamespace();
    TServiceResponse2 response;
    response.Especification = TextMember(node, data, u"Especification"_s);
    response.ExitCode = IntMember(node, data, u"ExitCode"_s);
    return response;
}

namespace AesmlWire {

SoapElement ArrayRequest(const QString &operation, const TAesmlArrayRequest &request)
{
    const QString ns = SKWsAesml::ServiceNamespace();
    SoapElement wrapper(ns, operation);
    if (request.pDataIN)
        wrapper.AddChild(AnyTypeArrayElement(ns, u"pDataIN"_s, *request.pDataIN));
    return wrapper;
}

TAesmlArrayRequest ReadArrayRequest(const SoapNode &wrapper)
{
    // The wrapper's name is not looked at, so the caller must already know which operation it
    // holds.
    return TAesmlArrayRequest{ArrayMember(wrapper, SKWsAesml::ServiceNamespace(), u"pDataIN"_s)};
}

SoapElement ArrayResponse(const QString &operation, const TAesmlArrayResponse &response)
{
    const QString ns = SKWsAesml::ServiceNamespace();
    // The names follow WCF's convention: Diccionario gives DiccionarioResponse holding
    // DiccionarioResult.
    SoapElement wrapper(ns, operation + u"Response"_s);
    AddInt(wrapper, ns, operation + u"Result"_s, response.Result);
    if (response.pDataOUT)
        wrapper.AddChild(AnyTypeArrayElement(ns, u"pDataOUT"_s, *response.pDataOUT));
    AddText(wrapper, ns, u"pStError"_s, response.pStError);
    return wrapper;
}

TAesmlArrayResponse ReadArrayResponse(const QString &operation, const SoapNode &wrapper)
{
    // Has to come first: the fields of a wrong element would all read as missing, and the result
    // would look like a valid but empty answer.
    CheckWrapper(wrapper, operation + u"Response"_s);
    const QString ns = SKWsAesml::ServiceNamespace();
    TAesmlArrayResponse response;
    response.Result = IntMember(wrapper, ns, operation + u"Result"_s);
    response.pDataOUT = ArrayMember(wrapper, ns, u"pDataOUT"_s);
    response.pStError = TextMember(wrapper, ns, u"pStError"_s);
    return response;
}

SoapElement EspecificationRequest(const TGetEspecificactionRequest &request)
{
    const QString ns = SKWsAesml::ServiceNamespace();
    SoapElement wrapper(ns, u"GetEspecificactionByLenguage"_s);
    AddText(wrapper, ns, u"LangId"_s, request.LangId);
    AddText(wrapper, ns, u"ProgramId"_s, request.ProgramId);
    return wrapper;
}

TGetEspecificactionRequest ReadEspecificationRequest(const SoapNode &wrapper)
{
    const QString ns = SKWsAesml::ServiceNamespace();
    // The values are matched by position, so their order must follow the members of the struct.
    // The same holds for ReadTranslateByAPIRequest.
    return TGetEspecificactionRequest{TextMember(wrapper, ns, u"LangId"_s),
                                      TextMember(wrapper, ns, u"ProgramId"_s)};
}

SoapElement TranslateByAPIRequest(const TTranslateByAPIRequest &request)
{
    const QString ns = SKWsAesml::ServiceNamespace();
    SoapElement wrapper(ns, u"TranslateByAPI"_s);
    AddText(wrapper, ns, u"Text"_s, request.Text);
    AddText(wrapper, ns, u"Source"_s, request.Source);
    AddText(wrapper, ns, u"Target"_s, request.Target);
    return wrapper;
}

TTranslateByAPIRequest ReadTranslateByAPIRequest(const SoapNode &wrapper)
{
    const QString ns = SKWsAesml::ServiceNamespace();
    return TTranslateByAPIRequest{TextMember(wrapper, ns, u"Text"_s), TextMember(wrapper, ns, u"Source"_s),
                                  TextMember(wrapper, ns, u"Target"_s)};
}

SoapElement ServiceResponse(const QString &operation, const std::optional<TServiceResponse2> &result)
{
    const QString ns = SKWsAesml::ServiceNamespace();
    SoapElement wrapper(ns, operation + u"Response"_s);
    // Without a result the wrapper is still written, only empty, and reads back as nullopt.
    if (result)
        wrapper.AddChild(result->ToElement(ns, operation + u"Result"_s));
    return wrapper;
}

std::optional<TServiceResponse2> ReadServiceResponse(const QString &operation, const SoapNode &wrapper)
{
    CheckWrapper(wrapper, operation + u"Response"_s);
    const SoapNode *result = Member(wrapper, SKWsAesml::ServiceNamespace(), operation + u"Result"_s);
    // A missing result and a nil one mean the same to the caller.
    if (!result || result->IsNil())
        return std::nullopt;
    return TServiceResponse2::FromNode(*result);
}

} // namespace AesmlWire

// Sends one request and returns an answer that is neither a fault nor empty, so the callers can
// use its body element directly.
SoapMessage IKWsAesml::Call(const QString &operation, SoapElement body) const
{
    const SoapServiceDescription service = SoapRegistry::Find(SKWsAesml::InterfaceName.toString());
    SoapEnvelope envelope;
    envelope.AddBody(std::move(body));
    SoapMessage answer = InvokeSoap(FURL, service.SoapAction(operation), envelope);
    // Faults are raised before the body is looked at; otherwise a fault would be reported as an
    // unexpected wrapper.
    answer.ThrowIfFault();
    // The proxy methods dereference BodyElement() without a test of their own and depend on this
    // check.
    if (!answer.BodyElement())
        throw ESOAPMessageError(
            u"El servicio de traducción respondió un mensaje vacío a %1"_s.arg(operation));
    return answer;
}

TAesmlArrayResponse IKWsAesml::Translate(const TAesmlArrayRequest &request) const
{
    const QString op = u"Translate"_s;
    // The message from Call is a temporary that lives until the end of this statement, so its body
    // has to be read within the same expression. The other proxy methods do the same.
    return AesmlWire::ReadArrayResponse(op, *Call(op, AesmlWire::ArrayRequest(op, request)).BodyElement());
}

TAesmlArrayResponse IKWsAesml::Diccionario(const TAesmlArrayRequest &request) const
{
    const QString op = u"Diccionario"_s;
    return AesmlWire::ReadArrayResponse(op, *Call(op, AesmlWire::ArrayRequest(op, request)).BodyElement());
}

std::optional<TServiceResponse2>
IKWsAesml::GetEspecificactionByLenguage(const TGetEspecificactionRequest &request) const
{
    const QString op = u"GetEspecificactionByLenguage"_s;
    return AesmlWire::ReadServiceResponse(op,
                                          *Call(op, AesmlWire::EspecificationRequest(request)).BodyElement());
}

std::optional<TServiceResponse2> IKWsAesml::TranslateByAPI(const TTranslateByAPIRequest &request) const
{
    const QString op = u"TranslateByAPI"_s;
    return AesmlWire::ReadServiceResponse(op,
                                          *Call(op, AesmlWire::TranslateByAPIRequest(request)).BodyElement());
}

} // namespace kferrox
