/*
 * Turns a Variant into a tagged JSON object and back, recursing through arrays in both directions.
 * Writing goes by the variant's kind; reading goes by the tag and checks JSON type and range
 * before it builds the value. Bad input ends in Malformed, which throws, so a caller gets a whole
 * variant or an exception. JsonWholeNumber supplies the integer check that the smallint and int
 * tags share.
 */
#include "core/VariantJson.h"

#include "core/Errors.h"

#include <QJsonArray>
#include <QJsonObject>

#include <climits>
#include <cmath>

namespace kferrox {

namespace {

const QString kT = QStringLiteral("t");
const QString kV = QStringLiteral("v");

// An Undefined value leaves "v" out, so Empty becomes {"t": "empty"} with no second member.
QJsonObject Tagged(const char16_t *tag, const QJsonValue &value)
{
    QJsonObject o{{kT, QString::fromUtf16(tag)}};
    if (!value.isUndefined())
        o.insert(kV, value);
    return o;
}

[[noreturn]] void Malformed(const QString &why)
{
    throw EConvertError(QStringLiteral("Malformed variant on the wire: ") + why);
}

} // namespace

QJsonValue VariantToJson(const Variant &value)
{
    using K = Variant::Kind;
    switch (value.kind()) {
    case K::Empty:
        return Tagged(u"empty", QJsonValue::Undefined);
    case K::Null:
        return Tagged(u"null", QJsonValue::Undefined);
    case K::Bool:
        return Tagged(u"bool", value.ToBool());
    case K::SmallInt:
        return Tagged(u"smallint", value.ToInt());
    case K::Integer:
        return Tagged(u"int", value.ToInt());
    case K::Int64:
        // A double is exact only up to 2^53, so as a JSON number 9007199254740993 could come back
        // as 9007199254740992.
        return Tagged(u"int64", QString::number(value.ToInt64()));
    case K::Double:
        return Tagged(u"double", value.ToDouble());
    case K::DateTime:
        return Tagged(u"datetime", value.ToDouble());
    case K::String:
        return Tagged(u"string", value.ToString());
    case K::Bytes:
        return Tagged(u"bytes", QString::fromLatin1(value.ToBytes().toBase64()));
    case K::Array: {
        QJsonArray items;
        for (const Variant &item : value.ToArray())
            items.append(VariantToJson(item));
        return Tagged(u"array", items);
    }
    }
    return Tagged(u"empty", QJsonValue::Undefined);
}

Variant VariantFromJson(const QJsonValue &json)
{
    if (!json.isObject())
        Malformed(QStringLiteral("expected an object"));
    const QJsonObject o = json.toObject();
    // A missing or non-text tag reads as "", matches no kind and ends in the unknown-kind error.
    const QString tag = o.value(kT).toString();
    const QJsonValue v = o.value(kV);
    // Must run before the value is used: QJsonValue's toXxx calls return defaults on a wrong type
    // instead of failing. A missing "v" is Undefined and fails each of these checks.
    auto need = [&](bool ok) {
        if (!ok)
            Malformed(QStringLiteral("bad value for kind \"%1\"").arg(tag));
    };
    if (tag == u"empty")
        return Variant();
    if (tag == u"null")
        return Variant::Null();
    if (tag == u"bool") {
        need(v.isBool());
        return Variant(v.toBool());
    }
    if (tag == u"smallint" || tag == u"int") {
        const std::optional<qint64> whole = JsonWholeNumber(v);
        need(whole.has_value());
        const qint64 n = *whole;
        if (tag == u"smallint") {
            // Checked before the cast, which would turn 40000 into -25536.
            need(n >= -32768 && n <= 32767);
            return Variant::SmallInt(qint16(n));
        }
        need(n >= INT_MIN && n <= INT_MAX);
        return Variant(int(n));
    }
    if (tag == u"int64") {
        bool ok = false;
        // ok stays false for a JSON number, so only text is accepted here.
        const qint64 n = v.isString() ? v.toString().toLongLong(&ok) : 0;
        need(ok);
        return Variant(n);
    }
    if (tag == u"double" || tag == u"datetime") {
        need(v.isDouble());
        return tag == u"double" ? Variant(v.toDouble()) : Variant(TDateTime(v.toDouble()));
    }
    if (tag == u"string") {
        need(v.isString());
        return Variant(v.toString());
    }
    if (tag == u"bytes") {
        need(v.isString());
        auto decoded =
            QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        need(bool(decoded));
        return Variant(*decoded);
    }
    if (tag == u"array") {
        need(v.isArray());
        VariantArray items;
        const QJsonArray array = v.toArray();
        items.reserve(array.size());
        // A bad element throws out of the nested call, so no partial array is returned.
        for (const QJsonValue &item : array)
            items.append(VariantFromJson(item));
        return Variant(std::move(items));
    }
    Malformed(QStringLiteral("unknown kind \"%1\"").arg(tag));
}

std::optional<qint64> JsonWholeNumber(const QJsonValue &json)
{
    if (!json.isDouble())
        return std::nullopt;
    // 5.0 gives 5 and 2.5 gives nothing. NaN makes both range comparisons false, which the negated
    // test below turns into a rejection.
    const double d = json.toDouble();
    // 2^63 itself is outside qint64; the lower bound -2^63 is inside.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::trunc(d))
        return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace kferrox
