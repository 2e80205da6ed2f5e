#pragma once
// One SOAP 1.1 call: POST the envelope with Content-Type text/xml; charset=utf-8 and the
// SOAPAction in double quotes, then read the answer as a plain SOAP message or as a
// multipart/related package whose root part is the message (xop:Include references are
// replaced by the base64 text of their parts).

#include "soap/SoapEnvelope.h"
#include "soap/SoapReader.h"

#include <QByteArray>
#include <QString>

namespace kferrox {

class HttpTransport;

// Raises EInOutError (no response), ESOAPFault (the service's fault, any status),
// ESOAPHttpError (error status without a fault) or ESOAPMessageError (not a SOAP message).
SoapMessage InvokeSoap(const QString &url, const QString &soapAction, const SoapEnvelope &request);
// The same over `transport`, whose connection is kept for the next call.
SoapMessage InvokeSoap(HttpTransport &transport, const QString &url, const QString &soapAction,
                       const SoapEnvelope &request);

// Reads an HTTP answer's body as a SOAP message (both forms above). Faults are not raised here.
SoapMessage ReadSoapResponse(const QByteArray &contentType, const QByteArray &body);

} // namespace kferrox
