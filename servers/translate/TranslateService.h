#pragma once
// The SKWsAesml operations over the definition store, independent of the HTTP server:
// a request body and its SOAPAction in, a SOAP answer out.

#include "servers/translate/DefinitionStore.h"
#include "soap/SoapServer.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace kferrox {

class TranslateService {
public:
    // `address`: the SOAP endpoint written into the WSDL.
    TranslateService(DefinitionStore store, QString address);

    SoapAnswer Handle(const QByteArray &soapAction, const QByteArray &body) const;
    const QByteArray &Wsdl() const { return FWsdl; }

    // One line per request that could not be answered as asked (default: standard error).
    std::function<void(const QString &)> Log;

private:
    SoapElement GetEspecificactionByLenguage(const SoapNode &wrapper) const;
    SoapElement Translate(const SoapNode &wrapper) const;
    SoapElement Diccionario(const SoapNode &wrapper) const;
    SoapElement TranslateByAPI(const SoapNode &wrapper) const;
    void Note(const QString &text) const;

    DefinitionStore FStore;
    QByteArray FWsdl;
};

} // namespace kferrox
