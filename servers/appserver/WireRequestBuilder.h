#pragma once
// The second pass of the request reader: builds the WireRequest of a text that PlainJsonChecker
// passed, the fields kept as JSON and the typed values of "args" and "params" decoded straight
// into variants, so that a long text goes from the body into its value without a JSON tree
// between. Each typed value says what VariantFromJson would say of it, error or value.

#include "servers/appserver/CheckedJsonReader.h"
#include "servers/appserver/WireRequest.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kferrox::appserver {

class WireRequestBuilder : private CheckedJsonReader {
public:
    using CheckedJsonReader::CheckedJsonReader;

    // `fields`: the top-level fields kept (any other is read past, unkept); empty keeps them all.
    WireRequest Build(const QStringList &fields);

private:
    DecodedVariant BuildTyped();
    static DecodedVariant Bytes(const QString &base64);
    DecodedVariant TypedArray();
    QList<DecodedVariant> BuildTypedList();
    QList<WireParam> BuildParams();
    WireParam BuildParam();
};

} // namespace kferrox::appserver
