/*
 * Answers SOAP requests for language definitions and translations out of a DefinitionStore. Handle
 * parses the message, takes the operation from the SOAPAction, checks that the body agrees with it
 * and calls the matching method, which builds the answer element. Problems with the message itself
 * become SOAP faults, while a missing language or an unknown text is answered normally with a code
 * in the result. The methods are const and ask the store anew on each call.
 */
#include "servers/translate/TranslateService.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "language/SKWsAesml.h"
#include "soap/SoapErrors.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

// ExitCode of a TServiceResponse.
constexpr int kExitOk = 0;
// Also the answer of TranslateByAPI when Target is not a number or its language has no
// definitions.
constexpr int kExitMissing = 1;
// The definition's file is there but could not be used.
constexpr int kExitInvalid = 2;

// An error the caller made: answered as a Client fault.
class EBadRequest : public Exception {
public:
    using Exception::Exception;
};

// pDataIN of Translate and Diccionario starts with the language number.
int LanguageOf(const VariantArray &input, const QString &operation)
{
    // An empty array and a nested array as first element are caught before the conversion to text.
    // What remains still has to pass LanguageNumber, so "abc" is refused as well. Both callers run
    // this inside a try block that turns the exception into a Failure answer.
    const std::optional<int> language = input.isEmpty() || input.first().IsArray()
                                            ? std::nullopt
                                            : DefinitionStore::LanguageNumber(input.first().ToString());
    if (!language)
        throw EConvertError(
            u"%1: el primer elemento de pDataIN debe ser el número del idioma"_s.arg(operation));
    return *language;
}

// Reports an error inside an ordinary response: code 1, no data and the message. The caller gets
// this instead of a SOAP fault.
TAesmlArrayResponse Failure(const QString &message)
{
    return TAesmlArrayResponse{1, VariantArray(), message};
}

} // namespace

// The service description is built once, here, for the given address.
TranslateService::TranslateService(DefinitionStore store, QString address)
    : FStore(std::move(store)), FWsdl(SKWsAesml::Wsdl(address))
{
    SKWsAesml::RegisterInterfaceService();
}

void TranslateService::Note(const QString &text) const
{
    // Log is optional; without it the text goes to standard error.
    if (Log)
        Log(text);
    else
        std::fprintf(stderr, "kferrox-translate: %s\n", text.toUtf8().constData());
}

SoapAnswer TranslateService::Handle(const QByteArray &soapAction, const QByteArray &body) const
{
    const QString ns = SKWsAesml::ServiceNamespace();
    // The prefix a SOAPAction carries before the operation name: namespace, interface name and a
    // slash.
    const QString prefix = ns + SKWsAesml::InterfaceName.toString() + u'/';
    try {
        const SoapMessage request = ParseSoapMessage(body);
        // May be null when the body has no element, which is why it is tested before use below.
        const SoapNode *wrapper = request.BodyElement();
        const QString operation = OperationFromSoapAction(soapAction, prefix);
        if (operation.isEmpty())
            throw EBadRequest(u"SOAPAction '%1' no nombra una operación de %2"_s.arg(
                QString::fromUtf8(soapAction), SKWsAesml::InterfaceName.toString()));
        // The SOAPAction and the body name the operation separately and must agree. Beyond this
        // point the wrapper is known to be there and to carry the operation's name in the
        // service's namespace.
        if (!wrapper || !wrapper->Is(ns, operation))
            throw EBadRequest(
                u"El cuerpo del mensaje no es <%1> en el espacio de nombres %2"_s.arg(operation, ns));

        // The names are compared exactly, case included. One that matches no branch is the
        // caller's mistake and ends as a Client fault.
        SoapElement answer;
        if (operation == u"GetEspecificactionByLenguage")
            answer = GetEspecificactionByLenguage(*wrapper);
        else if (operation == u"Translate")
            answer = Translate(*wrapper);
        else if (operation == u"Diccionario")
            answer = Diccionario(*wrapper);
        else if (operation == u"TranslateByAPI")
            answer = TranslateByAPI(*wrapper);
        else
            throw EBadRequest(u"Operación desconocida: %1"_s.arg(operation));
        SoapEnvelope response;
        response.AddBody(std::move(answer));
        return MakeSoapAnswer(response, false);
    } catch (const EBadRequest &e) {
        // The two handlers for mistakes in the request stand before the catch-all, which would
        // otherwise report them as Server faults.
        Note(e.Message());
        return MakeSoapFaultAnswer(u"Client"_s, e.Message(), false);
    } catch (const ESOAPMessageError &e) {
        Note(e.Message());
        return MakeSoapFaultAnswer(u"Client"_s, e.Message(), false);
    } catch (...) {
        // The catch-all has no exception object to name, so the message is drawn from the current
        // exception.
        const QString message = MessageOf(std::current_exception());
        Note(message);
        return MakeSoapFaultAnswer(u"Server"_s, message, false);
    }
}

SoapElement TranslateService::GetEspecificactionByLenguage(const SoapNode &wrapper) const
{
    const TGetEspecificactionRequest request = AesmlWire::ReadEspecificationRequest(wrapper);
    // Absent fields are read as empty text. An empty LangId is not a number, so the lookup comes
    // back as Missing instead of raising an error.
    const DefinitionStore::Lookup lookup =
        FStore.Definition(request.LangId.value_or(QString()), request.ProgramId.value_or(QString()));
    TServiceResponse2 result;
    switch (lookup.Outcome) {
    case DefinitionStore::Lookup::Status::Found:
        result.Especification = lookup.Json;
        result.ExitCode = kExitOk;
        break;
    case DefinitionStore::Lookup::Status::Missing:
        result.ExitCode = kExitMissing;
        break;
    case DefinitionStore::Lookup::Status::Invalid:
        // Only this outcome is logged, since it points to a file on the server that needs
        // attention; a missing definition just depends on what the client asked for.
        Note(lookup.Reason);
        result.ExitCode = kExitInvalid;
        break;
    }
    return AesmlWire::ServiceResponse(u"GetEspecificactionByLenguage"_s, result);
}

// pDataIN: [language, text, text...]; pDataOUT: the translations in the same order, each
// text unchanged when the dictionary does not know it.
SoapElement TranslateService::Translate(const SoapNode &wrapper) const
{
    const QString op = u"Translate"_s;
    // A request without pDataIN is treated as an empty array, which LanguageOf then refuses with
    // its own message.
    const VariantArray input = AesmlWire::ReadArrayRequest(wrapper).pDataIN.value_or(VariantArray());
    TAesmlArrayResponse response;
    try {
        const int language = LanguageOf(input, op);
        const auto dictionary = FStore.DictionaryOf(language);
        if (!dictionary)
            throw EConvertError(u"No hay definiciones para el idioma %1"_s.arg(language));
        VariantArray output;
        // Starts at 1 because element 0 is the language, so the output has one element fewer than
        // the input. With "Save" known as "Guardar" and "Foo" unknown, [2, "Save", "Foo"] gives
        // ["Guardar", "Foo"].
        for (qsizetype i = 1; i < input.size(); ++i) {
            const QString text = input[i].ToString();
            // The text must be normalised in the same way as the keys in DictionaryOf, or known
            // texts would not be found. An unknown text goes back as it came, with its blanks and
            // case.
            const auto found = dictionary->constFind(UpperCase(Trim(text)));
            output.append(Variant(found == dictionary->constEnd() ? text : found->second));
        }
        response = TAesmlArrayResponse{0, output, QString()};
    } catch (const Exception &e) {
        // What was gathered so far is dropped: the client gets either the full list or the error,
        // not a part of it.
        response = Failure(e.Message());
    }
    return AesmlWire::ArrayResponse(op, response);
}

// pDataIN: [language] or [language, program]; pDataOUT: original, translation, original...
SoapElement TranslateService::Diccionario(const SoapNode &wrapper) const
{
    const QString op = u"Diccionario"_s;
    const VariantArray input = AesmlWire::ReadArrayRequest(wrapper).pDataIN.value_or(VariantArray());
    TAesmlArrayResponse response;
    try {
        const int language = LanguageOf(input, op);
        // A missing or blank program selects the whole language.
        const QString program = input.size() > 1 ? input[1].ToString() : QString();
        const auto dictionary = FStore.DictionaryOf(language, program);
        if (!dictionary)
            throw EConvertError(
                Trim(program).isEmpty()
                    ? u"No hay definiciones para el idioma %1"_s.arg(language)
                    : u"No hay definición del programa '%1' en el idioma %2"_s.arg(program).arg(language));
        VariantArray output;
        // Iterating a QMap yields its values in key order, so the pairs come out sorted by the
        // upper-case original and not in the order of the files. Two pairs give four elements.
        for (const auto &[original, translation] : *dictionary)
            output << Variant(original) << Variant(translation);
        response = TAesmlArrayResponse{0, output, QString()};
    } catch (const Exception &e) {
        response = Failure(e.Message());
    }
    return AesmlWire::ArrayResponse(op, response);
}

// Text translated from the dictionary of the Target language (the definitions translate
// from the built-in language, so Source is not consulted). ExitCode 1: unknown text.
SoapElement TranslateService::TranslateByAPI(const SoapNode &wrapper) const
{
    const TTranslateByAPIRequest request = AesmlWire::ReadTranslateByAPIRequest(wrapper);
    TServiceResponse2 result;
    // Set before the lookup, so that a bad language number, a language without definitions and an
    // unknown text share this code without branches of their own.
    result.ExitCode = kExitMissing;
    const std::optional<int> language = DefinitionStore::LanguageNumber(request.Target.value_or(QString()));
    // The store is not asked when the number is invalid; both cases leave the dictionary without a
    // value.
    const auto dictionary = language ? FStore.DictionaryOf(*language) : std::nullopt;
    if (dictionary) {
        const auto found = dictionary->constFind(UpperCase(Trim(request.Text.value_or(QString()))));
        // An unknown text is not echoed back, unlike in Translate; the exit code tells the caller
        // instead.
        if (found != dictionary->constEnd()) {
            result.Especification = found->second;
            result.ExitCode = kExitOk;
        }
    }
    return AesmlWire::ServiceResponse(u"TranslateByAPI"_s, result);
}

} // namespace kferrox
