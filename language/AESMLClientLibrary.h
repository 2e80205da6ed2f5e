#pragma once
// The client object of the translation service. Calls never raise: a failure is result 1
// with its message in pStError.

#include "core/Variant.h"

#include <QString>

namespace kferrox {

class TAESMLClientObject {
public:
    // Registers the service contract (idempotent).
    TAESMLClientObject();

    static void RegisterInterfaceService();
    // Where calls go while URL is empty: the service on this machine, on its default port.
    static QString DefaultURL();

    const QString &URL() const { return FURL; }
    void SetURL(const QString &value) { FURL = value; }

    // pDataIN: [language code, program name]. On result 0, pDataOUT is a one-element array
    // holding the language definition (JSON text), empty when the service has none.
    int Especificacion(const Variant &pDataIN, Variant &pDataOUT, QString &pStError) const;
    int Traducir(const Variant &pDataIN, Variant &pDataOUT, QString &pStError) const;
    int Diccionario(const Variant &pDataIN, Variant &pDataOUT, QString &pStError) const;

private:
    QString Endpoint() const;
    int ArrayCall(const QString &operation, const Variant &pDataIN, Variant &pDataOUT,
                  QString &pStError) const;

    QString FURL;
};

} // namespace kferrox
