#pragma once
// Namespaces of SOAP 1.1, XML Schema and the conventions of WCF services, which the
// suite's web services follow.

#include <QString>
#include <QStringView>

namespace kferrox::SoapNs {

inline constexpr QStringView Envelope = u"http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr QStringView Xsi = u"http://www.w3.org/2001/XMLSchema-instance";
inline constexpr QStringView Xsd = u"http://www.w3.org/2001/XMLSchema";
inline constexpr QStringView Wsdl = u"http://schemas.xmlsoap.org/wsdl/";
inline constexpr QStringView WsdlSoap = u"http://schemas.xmlsoap.org/wsdl/soap/";
inline constexpr QStringView Xop = u"http://www.w3.org/2004/08/xop/include";

// The namespace WCF gives a service contract declared without one.
inline constexpr QStringView WcfDefaultService = u"http://tempuri.org/";
// WCF's namespace of arrays of simple values (ArrayOfanyType, ArrayOfstring...).
inline constexpr QStringView WcfArrays = u"http://schemas.microsoft.com/2003/10/Serialization/Arrays";
// WCF's data-contract namespace is this prefix followed by the CLR namespace.
inline constexpr QStringView DataContractPrefix = u"http://schemas.datacontract.org/2004/07/";

inline QString DataContractNamespace(QStringView clrNamespace)
{
    return DataContractPrefix.toString() + clrNamespace.toString();
}

} // namespace kferrox::SoapNs
