// Request bodies as the application server reads them (docs/appserver-protocol.md): the JSON
// object, then every field the three endpoints take (session, method and typed arguments;
// provider, query text, typed parameters and packet size; the change log of an apply).
// Bad input must end in a wire error, never in anything else. What the server's own reader
// takes, Qt's JSON reader takes alike, to the same request; and a body it leaves to Qt's reader
// gets the same object or the same error text as from Qt's reader over the whole body.

#include "FuzzInput.h"

#include "core/Errors.h"
#include "core/VariantJson.h"
#include "servers/appserver/ChangeApplier.h"
#include "servers/appserver/ProviderRegistry.h"
#include "servers/appserver/RequestBody.h"
#include "servers/appserver/WireJson.h"
#include "servers/appserver/WireRequest.h"
#include "servers/appserver/WireRequestReader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>
#include <functional>

using namespace Qt::StringLiterals;
using namespace kferrox;
using fuzz::Try;
using namespace kferrox::appserver;

namespace {

QByteArray Text(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool Same(const DecodedVariant &a, const DecodedVariant &b)
{
    return a.error == b.error && a.value.kind() == b.value.kind() &&
           Text(QJsonObject{{u"x"_s, VariantToJson(a.value)}}) ==
               Text(QJsonObject{{u"x"_s, VariantToJson(b.value)}});
}

// A name longer than a name may be is refused for its length alone, so its text is not kept
// whole: only that it is too long must agree.
QJsonObject NamesByLength(QJsonObject fields)
{
    for (const QString &name : {u"session"_s, u"method"_s, u"provider"_s})
        if (fields.value(name).toString().size() > kMaxNameLength)
            fields.insert(name, u"(too long)"_s);
    return fields;
}

bool Same(const WireRequest &a, const WireRequest &b)
{
    if (Text(NamesByLength(a.fields)) != Text(NamesByLength(b.fields)) ||
        a.args.has_value() != b.args.has_value() || a.params.has_value() != b.params.has_value())
        return false;
    if (a.args && (a.args->size() != b.args->size() ||
                   !std::equal(a.args->begin(), a.args->end(), b.args->begin(),
                               [](const auto &x, const auto &y) { return Same(x, y); })))
        return false;
    if (a.params) {
        if (a.params->size() != b.params->size())
            return false;
        for (qsizetype i = 0; i < a.params->size(); ++i)
            if (Text(a.params->at(i).fields) != Text(b.params->at(i).fields) ||
                !Same(a.params->at(i).value, b.params->at(i).value))
                return false;
    }
    return true;
}

// The object, or the error text, of one way of reading a body.
QByteArray Outcome(const std::function<QJsonObject()> &read)
{
    try {
        return Text(read());
    } catch (const Exception &e) {
        return "error: " + e.Message().toUtf8();
    }
}

void ReadRequest(const WireRequest &wire)
{
    const QJsonObject &request = wire.fields;
    Try([&] { OptionalString(request, u"session"_s); });
    Try([&] { RequiredString(request, u"method"_s); });
    Try([&] {
        for (const Variant &arg : RequestArgs(wire))
            arg.ToString();
    });
    Try([&] { ProviderRegistry::Standard().Find(RequiredString(request, u"provider"_s)); });
    Try([&] { OptionalString(request, u"commandText"_s); });
    Try([&] { RequestParams(wire); });
    Try([&] { OptionalInt(request, u"packetRecords"_s, -1); });
    Try([&] { OptionalInt(request, u"maxErrors"_s, -1); });
    Try([&] { ReadDelta(RequiredArray(request, u"delta"_s)); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    RequestBody body(bytes);
    if (const std::optional<WireRequest> plain = ReadPlainRequest(body, {}, false)) {
        QJsonObject reference;
        try {
            reference = ParseRequestBody(bytes);
        } catch (const Exception &) {
            std::abort(); // taken by one reader, refused by the other
        }
        if (!Same(*plain, WireRequest::FromJson(reference)))
            std::abort();
    }
    if (Outcome([&] { return ParseRequestBody(bytes); }) !=
        Outcome([&] { return ParseRequestBodyWhole(bytes); }))
        std::abort(); // the rest of an invalid body judged otherwise than the whole
    try {
        ReadRequest(TakeWireRequest(body));
    } catch (const Exception &) {
    }
    return 0;
}
