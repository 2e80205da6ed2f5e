#pragma once
// A request of the wire protocol as the endpoints read it: its fields, and its typed values
// ("args" of a call, the "value" of each of "params") already decoded into variants, so that a
// long text goes from the body into the value that is bound without a JSON tree between.
// A value that is no typed variant keeps the error its reading gave, and the endpoint raises
// it where it reads that value, in the same order as ever.

#include "core/Variant.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kferrox::appserver {

class RequestBody;

// A typed variant of the request: its value, or why it is none (an EConvertError's text).
struct DecodedVariant {
    Variant value;
    QString error;
};

// One element of "params": its fields but "value" (an element that is no object has none),
// and its value.
struct WireParam {
    QJsonObject fields;
    DecodedVariant value;
};

struct WireRequest {
    // The request's fields; "args" and "params" only when they are no array.
    QJsonObject fields;
    std::optional<QList<DecodedVariant>> args;
    std::optional<QList<WireParam>> params;

    // The request that a parsed JSON object is.
    static WireRequest FromJson(QJsonObject object);
};

// The decoded form of one typed variant, as VariantFromJson reads it.
DecodedVariant DecodeVariant(const QJsonValue &json);

// Parses and empties `body`. Not JSON, or no object, is a malformed request with the JSON
// reader's own words. `fields`: the top-level fields kept (any other is read past, unkept);
// empty keeps them all.
WireRequest TakeWireRequest(RequestBody &body, const QStringList &fields = {});

// "args" as variants; a malformed one raises the malformed request "Argumento i: ...".
VariantArray RequestArgs(const WireRequest &request);
// "params" as upper-case names and values, each name read before its value.
QList<std::pair<QString, Variant>> RequestParams(const WireRequest &request);

} // namespace kferrox::appserver
