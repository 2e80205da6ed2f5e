#pragma once
// Helpers the reference services share: the operation a request names, and answers as
// plain SOAP messages or as multipart/related packages.

#include "soap/SoapEnvelope.h"
#include "soap/SoapReader.h"

#include <QByteArray>
#include <QString>

namespace kferrox {

// The operation named by a SOAPAction header value: quotes removed, then the part after
// the action prefix (e.g. "Corvanta.MTOM.Documentation/IMTOMServiceManager/"). Empty when
// the action does not start with the prefix.
QString OperationFromSoapAction(const QByteArray &soapActionHeader, const QString &actionPrefix);

// Content-Type of a plain SOAP 1.1 message.
inline constexpr const char *SoapContentType = "text/xml; charset=utf-8";

struct SoapAnswer {
    QByteArray ContentType;
    SoapByteSource Body;
    int Status = 200; // 500 for faults, as SOAP 1.1 over HTTP asks
};

// A response envelope, as a plain message or packed as multipart/related. The multipart
// form is built in memory; the plain form streams its base64 payloads.
SoapAnswer MakeSoapAnswer(const SoapEnvelope &response, bool multipart);
SoapAnswer MakeSoapFaultAnswer(const QString &faultCode, const QString &faultString, bool multipart);

} // namespace kferrox
