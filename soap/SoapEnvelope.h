#pragma once
// Writes SOAP 1.1 envelopes (document/literal): header blocks, then the body elements.
// Each element whose namespace differs from its parent's carries a default-namespace
// declaration (xmlns="..."); the envelope declares the soap, xsi and xsd prefixes.

#include "soap/SoapByteSource.h"
#include "soap/SoapElement.h"

#include <QByteArray>
#include <QList>

namespace kferrox {

class SoapEnvelope {
public:
    void AddHeader(SoapElement block);
    void AddBody(SoapElement element);
    const QList<SoapElement> &Headers() const { return FHeaders; }
    const QList<SoapElement> &Body() const { return FBody; }

    // A body fault: <soap:Fault> with faultcode "soap:<code>" (code: "Client", "Server",
    // "MustUnderstand" or "VersionMismatch"), faultstring and, when given, a detail text.
    static SoapEnvelope Fault(const QString &faultCode, const QString &faultString,
                              const QString &detail = {});

    // The message, XML declaration included. Raises ESOAPMessageError for text that XML
    // cannot carry (control characters).
    SoapByteSource ToSource() const;
    QByteArray ToXml() const;

private:
    QList<SoapElement> FHeaders;
    QList<SoapElement> FBody;
};

} // namespace kferrox
