#include "servers/appserver/WireRequestBuilder.h"

#include "servers/appserver/WireJson.h"

#include <QJsonObject>

#include <optional>
#include <utility>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

bool IsName(const QString &key)
{
    return key == u"session"_s || key == u"method"_s || key == u"provider"_s;
}

// The messages VariantFromJson gives, taken from it so that both readers say the same.
const QString &ExpectedObjectError()
{
    static const QString text = DecodeVariant(QJsonValue()).error;
    return text;
}

const QString &BadBytesError()
{
    static const QString text = DecodeVariant(QJsonObject{{u"t"_s, u"bytes"_s}, {u"v"_s, 0}}).error;
    return text;
}

} // namespace

WireRequest WireRequestBuilder::Build(const QStringList &fields)
{
    WireRequest request;
    SkipSpace();
    if (!OpenList('{', '}'))
        return request;
    do {
        const QString key = BuildKey();
        if (!fields.isEmpty() && !fields.contains(key))
            SkipValue();
        else if (key == u"args"_s && *p == '[')
            request.args = BuildTypedList();
        else if (key == u"params"_s && *p == '[')
            request.params = BuildParams();
        else if (IsName(key) && *p == '"')
            // A name longer than a name may be is refused for its length alone: what lies
            // beyond that is never kept.
            request.fields.insert(key, BuildString(kMaxNameLength + 1));
        else
            request.fields.insert(key, BuildJson());
        GiveBack();
    } while (!EndOfList());
    return request;
}

// A typed variant, decoded as VariantFromJson decodes it: a text or base64 value goes from
// the body into the variant; whatever else is rare or small is read as JSON and handed to
// VariantFromJson itself, so both say the same of every value.
DecodedVariant WireRequestBuilder::BuildTyped()
{
    if (*p != '{') {
        SkipValue();
        return {Variant(), ExpectedObjectError()};
    }
    std::optional<QJsonValue> tag, json;
    std::optional<DecodedVariant> direct;
    if (OpenList('{', '}'))
        do {
            const QString key = BuildKey();
            if (key == u"t"_s)
                tag = BuildJson();
            else if (key != u"v"_s)
                SkipValue();
            else if (const QString kind = tag ? tag->toString() : QString(); kind == u"string"_s && *p == '"')
                direct = DecodedVariant{Variant(BuildString()), {}};
            else if (kind == u"bytes"_s && *p == '"')
                direct = Bytes(BuildString());
            else if (kind == u"array"_s && *p == '[')
                direct = TypedArray();
            else
                json = BuildJson();
        } while (!EndOfList());
    if (direct && !json)
        return *direct;
    QJsonObject object;
    if (tag)
        object.insert(u"t"_s, *tag);
    if (json)
        object.insert(u"v"_s, *json);
    return DecodeVariant(object);
}

DecodedVariant WireRequestBuilder::Bytes(const QString &base64)
{
    auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {Variant(), BadBytesError()};
    return {Variant(*decoded), {}};
}

DecodedVariant WireRequestBuilder::TypedArray()
{
    const QList<DecodedVariant> decoded = BuildTypedList();
    VariantArray items;
    items.reserve(decoded.size());
    for (const DecodedVariant &item : decoded) {
        if (!item.error.isEmpty())
            return item; // the first bad element is the array's error
        items.append(item.value);
    }
    return {Variant(std::move(items)), {}};
}

QList<DecodedVariant> WireRequestBuilder::BuildTypedList()
{
    QList<DecodedVariant> items;
    if (OpenList('[', ']'))
        do {
            items.append(BuildTyped());
            GiveBack();
        } while (!EndOfList());
    return items;
}

QList<WireParam> WireRequestBuilder::BuildParams()
{
    QList<WireParam> params;
    if (OpenList('[', ']'))
        do {
            params.append(BuildParam());
            GiveBack();
        } while (!EndOfList());
    return params;
}

WireParam WireRequestBuilder::BuildParam()
{
    WireParam param{{}, DecodeVariant(QJsonValue())};
    if (*p != '{') {
        SkipValue();
        return param;
    }
    if (OpenList('{', '}'))
        do {
            const QString key = BuildKey();
            if (key == u"value"_s)
                param.value = BuildTyped();
            else
                param.fields.insert(key, BuildJson());
        } while (!EndOfList());
    return param;
}

} // namespace kferrox::appserver
