#include "servers/appserver/WireJson.h"

#include "core/VariantJson.h"
#include "servers/appserver/WireError.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <climits>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

QJsonObject ParseRequestBody(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw WireError::Malformed(
            u"El cuerpo de la petición no es JSON válido: %1 (posición %2)."_s.arg(error.errorString())
                .arg(error.offset));
    if (!document.isObject())
        throw WireError::Malformed(u"El cuerpo de la petición debe ser un objeto JSON."_s);
    return document.object();
}

QString RequiredString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    QString text = value.isString() ? value.toString() : QString();
    if (text.isEmpty())
        throw WireError::Malformed(u"Falta el campo \"%1\" (texto) en la petición."_s.arg(key));
    return text;
}

QString OptionalString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw WireError::Malformed(u"El campo \"%1\" de la petición debe ser texto."_s.arg(key));
    return value.toString();
}

QString OptionalName(const QJsonObject &object, const QString &key)
{
    QString name = OptionalString(object, key);
    if (name.size() > kMaxNameLength)
        throw WireError::Malformed(
            u"El campo \"%1\" de la petición pasa de %2 caracteres: no es un nombre del protocolo."_s.arg(key)
                .arg(kMaxNameLength));
    return name;
}

QString RequiredName(const QJsonObject &object, const QString &key)
{
    const QString name = OptionalName(object, key);
    if (name.isEmpty())
        throw WireError::Malformed(u"Falta el campo \"%1\" (texto) en la petición."_s.arg(key));
    return name;
}

int OptionalInt(const QJsonObject &object, const QString &key, int defaultValue)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return defaultValue;
    const std::optional<qint64> whole = JsonWholeNumber(value);
    if (!whole || *whole < INT_MIN || *whole > INT_MAX)
        throw WireError::Malformed(u"El campo \"%1\" de la petición debe ser un número entero."_s.arg(key));
    return int(*whole);
}

QJsonArray RequiredArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        throw WireError::Malformed(u"Falta el campo \"%1\" (arreglo) en la petición."_s.arg(key));
    return value.toArray();
}

QJsonArray OptionalArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw WireError::Malformed(u"El campo \"%1\" de la petición debe ser un arreglo."_s.arg(key));
    return value.toArray();
}

Variant TypedVariant(const QJsonValue &json, const QString &what)
{
    try {
        return VariantFromJson(json);
    } catch (const EConvertError &e) {
        throw WireError::Malformed(u"%1: %2"_s.arg(what, e.Message()));
    }
}

} // namespace kferrox::appserver
