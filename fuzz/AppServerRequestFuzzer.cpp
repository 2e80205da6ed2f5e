// Request bodies as the application server reads them (docs/appserver-protocol.md): the JSON
// object, then every field the three endpoints take (session, method and typed arguments;
// provider, query text, typed parameters and packet size; the change log of an apply).
// Bad input must end in a wire error, never in anything else.

#include "FuzzInput.h"

#include "core/Errors.h"
#include "servers/appserver/ChangeApplier.h"
#include "servers/appserver/ProviderRegistry.h"
#include "servers/appserver/WireJson.h"

using namespace Qt::StringLiterals;
using namespace kferrox;
using fuzz::Try;
using namespace kferrox::appserver;

namespace {

void ReadRequest(const QJsonObject &request)
{
    Try([&] { OptionalString(request, u"session"_s); });
    Try([&] { RequiredString(request, u"method"_s); });
    Try([&] {
        const QJsonArray args = OptionalArray(request, u"args"_s);
        for (qsizetype i = 0; i < args.size(); ++i)
            Try([&] { TypedVariant(args[i], u"Argumento %1"_s.arg(i)).ToString(); });
    });
    Try([&] { ProviderRegistry::Standard().Find(RequiredString(request, u"provider"_s)); });
    Try([&] { OptionalString(request, u"commandText"_s); });
    Try([&] {
        for (const QJsonValue &item : OptionalArray(request, u"params"_s)) {
            const QJsonObject param = item.toObject();
            Try([&] { TypedVariant(param.value(u"value"_s), RequiredString(param, u"name"_s)); });
        }
    });
    Try([&] { OptionalInt(request, u"packetRecords"_s, -1); });
    Try([&] { OptionalInt(request, u"maxErrors"_s, -1); });
    Try([&] { ReadDelta(RequiredArray(request, u"delta"_s)); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        ReadRequest(ParseRequestBody(fuzz::Bytes(data, size)));
    } catch (const Exception &) {
    }
    return 0;
}
