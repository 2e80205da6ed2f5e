#include "servers/appserver/WireRequest.h"

#include "core/Errors.h"
#include "core/VariantJson.h"
#include "servers/appserver/RequestBody.h"
#include "servers/appserver/WireError.h"
#include "servers/appserver/WireJson.h"
#include "servers/appserver/WireRequestReader.h"

#include <QJsonArray>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

DecodedVariant DecodeVariant(const QJsonValue &json)
{
    try {
        return {VariantFromJson(json), {}};
    } catch (const EConvertError &e) {
        return {Variant(), e.Message()};
    }
}

WireRequest WireRequest::FromJson(QJsonObject object)
{
    WireRequest request;
    if (const QJsonValue args = object.value(u"args"_s); args.isArray()) {
        QList<DecodedVariant> decoded;
        for (const QJsonValue &item : args.toArray())
            decoded.append(DecodeVariant(item));
        request.args = std::move(decoded);
        object.remove(u"args"_s);
    }
    if (const QJsonValue params = object.value(u"params"_s); params.isArray()) {
        QList<WireParam> decoded;
        for (const QJsonValue &item : params.toArray()) {
            WireParam param{item.toObject(), DecodeVariant(item.toObject().value(u"value"_s))};
            param.fields.remove(u"value"_s);
            decoded.append(std::move(param));
        }
        request.params = std::move(decoded);
        object.remove(u"params"_s);
    }
    request.fields = std::move(object);
    return request;
}

WireRequest TakeWireRequest(RequestBody &body, const QStringList &fields)
{
    std::optional<WireRequest> plain = ReadPlainRequest(body, fields, true);
    if (!plain)
        plain = WireRequest::FromJson(ParseRequestBody(body.View()));
    body.Clear();
    return std::move(*plain);
}

VariantArray RequestArgs(const WireRequest &request)
{
    VariantArray args;
    if (!request.args) {
        OptionalArray(request.fields, u"args"_s); // raises for anything but null or absent
        return args;
    }
    args.reserve(request.args->size());
    for (qsizetype i = 0; i < request.args->size(); ++i) {
        const DecodedVariant &arg = request.args->at(i);
        if (!arg.error.isEmpty())
            throw WireError::Malformed(u"Argumento %1: %2"_s.arg(i).arg(arg.error));
        args.append(arg.value);
    }
    return args;
}

QList<std::pair<QString, Variant>> RequestParams(const WireRequest &request)
{
    QList<std::pair<QString, Variant>> params;
    if (!request.params) {
        OptionalArray(request.fields, u"params"_s);
        return params;
    }
    for (const WireParam &param : *request.params) {
        const QString name = RequiredName(param.fields, u"name"_s).toUpper();
        if (!param.value.error.isEmpty())
            throw WireError::Malformed(u"Parámetro %1: %2"_s.arg(name, param.value.error));
        params.append({name, param.value.value});
    }
    return params;
}

} // namespace kferrox::appserver
