/*
 * Sends language requests to a SOAP service through a proxy built anew for each call.
 * Especificacion has its own request type, while Traducir and Diccionario share ArrayCall, which
 * passes variant arrays both ways. All three turn an exception into result 1 and its message. The
 * address is worked out at each call, so a new URL takes effect on the next one.
 */
#include "language/AESMLClientLibrary.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "language/SKWsAesml.h"

using namespace Qt::StringLiterals;

namespace kferrox {

TAESMLClientObject::TAESMLClientObject()
{
    RegisterInterfaceService();
}

void TAESMLClientObject::RegisterInterfaceService()
{
    SKWsAesml::RegisterInterfaceService();
}

QString TAESMLClientObject::DefaultURL()
{
    return u"http://127.0.0.1:8730"_s + SKWsAesml::SoapPath.toString();
}

QString TAESMLClientObject::Endpoint() const
{
    const QString url = Trim(FURL);
    return url.isEmpty() ? DefaultURL() : url;
}

int TAESMLClientObject::Especificacion(const Variant &pDataIN, Variant &pDataOUT, QString &pStError) const
{
    pDataOUT = Variant::ArrayOfSize(1);
    pStError.clear();
    try {
        TGetEspecificactionRequest request;
        // The language code is a small integer: it travels as its decimal digits.
        request.LangId = pDataIN[0].ToString();
        request.ProgramId = pDataIN[1].ToString();
        const std::optional<TServiceResponse2> answer =
            IKWsAesml(Endpoint()).GetEspecificactionByLenguage(request);
        // Thrown to reach the catch below: no answer at all is a failure, unlike an answer with a
        // non-zero ExitCode, which returns 0 and leaves the element unassigned. A missing ExitCode
        // counts as 0.
        if (!answer)
            throw Exception(u"El servicio de traducción no devolvió la especificación del idioma"_s);
        // A non-zero exit code means the service has no definition: nothing to translate.
        if (answer->ExitCode.value_or(0) == 0)
            pDataOUT[0] = Variant(answer->Especification.value_or(QString()));
        return 0;
    } catch (...) {
        pStError = MessageOf(std::current_exception());
        return 1;
    }
}

int TAESMLClientObject::Traducir(const Variant &pDataIN, Variant &pDataOUT, QString &pStError) const
{
    return ArrayCall(u"Translate"_s, pDataIN, pDataOUT, pStError);
}

int TAESMLClientObject::Diccionario(const Variant &pDataIN, Variant &pDataOUT, QString &pStError) const
{
    return ArrayCall(u"Diccionario"_s, pDataIN, pDataOUT, pStError);
}

int TAESMLClientObject::ArrayCall(const QString &operation, const Variant &pDataIN, Variant &pDataOUT,
                                  QString &pStError) const
{
    pDataOUT = Variant();
    pStError.clear();
    try {
        const TAesmlArrayRequest request{pDataIN.ToArray()};
        const IKWsAesml proxy(Endpoint());
        // Any operation name other than "Translate" goes to Diccionario.
        const TAesmlArrayResponse answer =
            operation == u"Translate" ? proxy.Translate(request) : proxy.Diccionario(request);
        pDataOUT = Variant(answer.pDataOUT.value_or(VariantArray()));
        pStError = answer.pStError.value_or(QString());
        // This is the service's own code, so it can be non-zero without an exception. Fields
        // absent from the answer become an empty array, an empty message and 0.
        return answer.Result.value_or(0);
    } catch (...) {
        pDataOUT = Variant();
        pStError = MessageOf(std::current_exception());
        return 1;
    }
}

} // namespace kferrox
