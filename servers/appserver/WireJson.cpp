#include "servers/appserver/WireJson.h"

#include "core/VariantJson.h"
#include "servers/appserver/PlainJsonChecker.h"
#include "servers/appserver/WireError.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <climits>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void NotJson(const QJsonParseError &error, qint64 offset)
{
    throw WireError::Malformed(
        u"El cuerpo de la petición no es JSON válido: %1 (posición %2)."_s.arg(error.errorString())
            .arg(offset));
}

[[noreturn]] void NotAnObject()
{
    throw WireError::Malformed(u"El cuerpo de la petición debe ser un objeto JSON."_s);
}

} // namespace

QJsonObject ParseRequestBody(const QByteArray &body)
{
    PlainJsonChecker checker(body.constData(), body.constData() + body.size());
    const bool whole = checker.Scan();
    if (whole && checker.IsArray())
        NotAnObject();
    if (!whole) {
        // Qt's reader over the rest alone, behind the brackets that were open where the check
        // stopped: the document before that point is never built.
        const QByteArray prefix = checker.Prefix();
        const qsizetype resume = checker.Resume();
        QByteArray rest;
        rest.reserve(prefix.size() + body.size() - resume);
        rest.append(prefix).append(body.constData() + resume, body.size() - resume);
        QJsonParseError error;
        QJsonDocument::fromJson(rest, &error);
        if (error.error != QJsonParseError::NoError && error.offset >= prefix.size())
            NotJson(error, qint64(error.offset) - prefix.size() + resume);
        if (error.error == QJsonParseError::NoError && resume > 0 && checker.IsArray())
            NotAnObject();
    }
    // Valid JSON after all (equal names, a deep nesting, a byte order mark): built as usual.
    return ParseRequestBodyWhole(body);
}

QJsonObject ParseRequestBodyWhole(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        NotJson(error, error.offset);
    if (!document.isObject())
        NotAnObject();
    return document.object();
}

QString RequiredString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A wrong type and an empty text are both reported as a missing field.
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
    // Exactly 256 UTF-16 units still pass. The message gives the key and the limit, not the value.
    if (name.size() > kMaxNameLength)
        throw WireError::Malformed(
            u"El campo \"%1\" de la petición pasa de %2 caracteres: no es un nombre del protocolo."_s.arg(key)
                .arg(kMaxNameLength));
    return name;
}

QString RequiredName(const QJsonObject &object, const QString &key)
{
    // Going through OptionalName checks type and length first, so a number here is reported as not
    // being text, not as missing.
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
    // 2147483648 is a whole number that fits qint64 but not int; without the range test the cast
    // below would change it.
    if (!whole || *whole < INT_MIN || *whole > INT_MAX)
        throw WireError::Malformed(u"El campo \"%1\" de la petición debe ser un número entero."_s.arg(key));
    return int(*whole);
}

QJsonArray RequiredArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // Absent and null fail here as well; an empty array passes.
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
        // Left alone, an EConvertError would be answered as an internal failure (500) although the
        // request is at fault.
        return VariantFromJson(json);
    } catch (const EConvertError &e) {
        throw WireError::Malformed(u"%1: %2"_s.arg(what, e.Message()));
    }
}

} // namespace kferrox::appserver
