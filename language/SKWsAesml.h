#pragma once
// Wire types of the translation service SKWsAesml (interface IKWsAesml): SOAP 1.1,
// document/literal, WCF's namespaces. Every field is optional and travels only when
// assigned. Shared by the client object and by kferrox-translate.

#include "core/Variant.h"
#include "soap/ServiceDescription.h"
#include "soap/SoapElement.h"
#include "soap/SoapNode.h"
#include "soap/SoapReader.h"

#include <QString>

#include <optional>

namespace kferrox {

namespace SKWsAesml {
QString ServiceNamespace(); // operation wrappers and their fields
QString DataNamespace();    // TServiceResponse and its members
QString ArraysNamespace();  // ArrayOfanyType and its items
inline constexpr QStringView InterfaceName = u"IKWsAesml";
inline constexpr QStringView ServiceName = u"SKWsAesml";
inline constexpr QStringView PortName = u"BasicHttpBinding_IKWsAesml";
// Path of the service on its host; the description is the same address with "?singleWsdl".
inline constexpr QStringView SoapPath = u"/SKWsAesml.svc/soap";
inline constexpr QStringView WsdlPath = u"/SKWsAesml.svc";

SoapServiceDescription Description();
// Idempotent: registering again replaces the entry with an equal one.
void RegisterInterfaceService();
// The WSDL of the service at `address`, arrays declared with their repeated items.
QByteArray Wsdl(const QString &address);
} // namespace SKWsAesml

// ArrayOfanyType: each value an "anyType" item carrying its XML Schema type. Empty and
// Null travel as nil items; nested arrays as items of type ArrayOfanyType.
SoapElement AnyTypeArrayElement(const QString &ns, const QString &name, const VariantArray &values);
// Raises ESOAPMessageError for an item whose text does not fit its declared type.
VariantArray AnyTypeArrayFrom(const SoapNode &node);

class TServiceResponse2 {
public:
    std::optional<QString> Especification;
    std::optional<int> ExitCode;

    SoapElement ToElement(const QString &ns, const QString &name) const;
    static TServiceResponse2 FromNode(const SoapNode &node);
};

class TServiceResponse : public TServiceResponse2 {};

// Translate and Diccionario carry the same fields.
struct TAesmlArrayRequest {
    std::optional<VariantArray> pDataIN;
};

struct TAesmlArrayResponse {
    std::optional<int> Result; // TranslateResult / DiccionarioResult
    std::optional<VariantArray> pDataOUT;
    std::optional<QString> pStError;
};

struct TGetEspecificactionRequest {
    std::optional<QString> LangId;
    std::optional<QString> ProgramId;
};

struct TTranslateByAPIRequest {
    std::optional<QString> Text;
    std::optional<QString> Source;
    std::optional<QString> Target;
};

// Message bodies: writing a wrapper element and reading one back. Readers raise
// ESOAPMessageError when the element is not the one expected.
namespace AesmlWire {
SoapElement ArrayRequest(const QString &operation, const TAesmlArrayRequest &request);
TAesmlArrayRequest ReadArrayRequest(const SoapNode &wrapper);
SoapElement ArrayResponse(const QString &operation, const TAesmlArrayResponse &response);
TAesmlArrayResponse ReadArrayResponse(const QString &operation, const SoapNode &wrapper);

SoapElement EspecificationRequest(const TGetEspecificactionRequest &request);
TGetEspecificactionRequest ReadEspecificationRequest(const SoapNode &wrapper);
SoapElement TranslateByAPIRequest(const TTranslateByAPIRequest &request);
TTranslateByAPIRequest ReadTranslateByAPIRequest(const SoapNode &wrapper);
// GetEspecificactionByLenguage and TranslateByAPI answer one TServiceResponse.
SoapElement ServiceResponse(const QString &operation, const std::optional<TServiceResponse2> &result);
std::optional<TServiceResponse2> ReadServiceResponse(const QString &operation, const SoapNode &wrapper);
} // namespace AesmlWire

// The service proxy: one request per call to the endpoint it was made for.
class IKWsAesml {
public:
    explicit IKWsAesml(QString url) : FURL(std::move(url)) {}
    TAesmlArrayResponse Translate(const TAesmlArrayRequest &request) const;
    TAesmlArrayResponse Diccionario(const TAesmlArrayRequest &request) const;
    std::optional<TServiceResponse2>
    GetEspecificactionByLenguage(const TGetEspecificactionRequest &request) const;
    std::optional<TServiceResponse2> TranslateByAPI(const TTranslateByAPIRequest &request) const;

private:
    SoapMessage Call(const QString &operation, SoapElement body) const;
    QString FURL;
};

} // namespace kferrox
