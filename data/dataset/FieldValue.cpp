/*
 * Converts variants to the one kind each field type stores, and orders two variants whatever their
 * kinds. CoerceValue settles Null, arrays, text and blobs first, then sends the remaining types
 * through ToOrdinal, ToFloat or the variant's own conversions, and conversion failures come out
 * through ThrowNotValid with the field's name. CompareValues tries the most exact common form
 * first and falls back to comparing texts; SameValue rests on it. The functions share no state,
 * but StorageKind and CoerceValue describe the same mapping and have to change together.
 */
#include "data/dataset/FieldValue.h"

#include "core/Errors.h"
#include "core/TextUtils.h"

#include <cmath>
#include <limits>

namespace kferrox {

namespace {

// Both markers are filled by a single arg call, so a "%2" inside the value is not taken for the
// field's marker. Being noreturn, it can end a function that must otherwise return a value.
[[noreturn]] void ThrowNotValid(const Variant &value, const QString &fieldName)
{
    throw EConvertError(
        QStringLiteral("'%1' no es un valor válido para el campo %2").arg(value.ToString(), fieldName));
}

// Both bounds are inclusive. Text must be a whole number once trimmed: "12.5" is an EConvertError.
// For a smallint, "40000" parses and then fails the range check with EDatabaseError, whereas a
// text too long for 64 bits fails the parse and is an EConvertError.
qint64 ToOrdinal(const Variant &value, qint64 low, qint64 high, const QString &fieldName)
{
    qint64 number = 0;
    try {
        if (value.kind() == Variant::Kind::String) {
            bool ok = false;
            number = Trim(value.ToString()).toLongLong(&ok);
            // This throw is itself caught by the handler below, which raises the same message
            // again, so the caller sees one error either way.
            if (!ok)
                ThrowNotValid(value, fieldName);
        } else {
            number = value.ToInt64();
        }
    } catch (const EConvertError &) {
        ThrowNotValid(value, fieldName);
    }
    if (number < low || number > high)
        throw EDatabaseError(
            QStringLiteral("%1 no es un valor válido para el campo %2. El rango permitido es "
                           "de %3 a %4")
                .arg(number)
                .arg(fieldName)
                .arg(low)
                .arg(high));
    return number;
}

double ToFloat(const Variant &value, const QString &fieldName)
{
    try {
        if (value.kind() == Variant::Kind::String)
            return StrToFloat(Trim(value.ToString()));
        return value.ToDouble();
    } catch (const EConvertError &) {
        ThrowNotValid(value, fieldName);
    }
}

bool IsBlankText(const Variant &value)
{
    return value.kind() == Variant::Kind::String && Trim(value.ToString()).isEmpty();
}

// Date-times and booleans count as numbers here, so they are compared by value with each other and
// with plain numbers.
bool IsNumberLike(const Variant &v)
{
    return v.IsNumeric() || v.kind() == Variant::Kind::DateTime || v.kind() == Variant::Kind::Bool;
}

} // namespace

Variant::Kind StorageKind(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
        return Variant::Kind::SmallInt;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return Variant::Kind::Integer;
    case TFieldType::ftLargeint:
        return Variant::Kind::Int64;
    case TFieldType::ftBoolean:
        return Variant::Kind::Bool;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return Variant::Kind::Double;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return Variant::Kind::DateTime;
    case TFieldType::ftBlob:
        return Variant::Kind::Bytes;
    case TFieldType::ftUnknown:
        return Variant::Kind::Empty;
    default:
        return Variant::Kind::String;
    }
}

// The types are handled in two switches because blank text means different things: two spaces stay
// two spaces in an ftString field but become Null in an ftInteger one. A value already of the
// stored kind is returned unchanged.
Variant CoerceValue(const Variant &value, TFieldType type, int size, const QString &fieldName)
{
    if (value.IsEmptyOrNull())
        return Variant::Null();
    if (value.IsArray())
        throw EConvertError(QStringLiteral("El campo %1 no admite una lista de valores").arg(fieldName));
    switch (type) {
    case TFieldType::ftUnknown:
        return value;
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString: {
        QString text = value.ToString();
        // A size of zero or less means no limit. The length counts UTF-16 units: with size 3,
        // "abcd" becomes "abc".
        if (size > 0 && text.size() > size)
            text.truncate(size);
        return Variant(text);
    }
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
        return Variant(value.ToString());
    case TFieldType::ftBlob:
        return Variant(value.ToBytes());
    default:
        break;
    }
    // Must stay after the text and blob cases, which have returned by now; placed earlier, it
    // would turn blank strings into Null for them too.
    if (IsBlankText(value))
        return Variant::Null();
    switch (type) {
    case TFieldType::ftSmallint:
        if (value.kind() == Variant::Kind::SmallInt)
            return value;
        // The narrowing cast loses nothing, since ToOrdinal has already rejected anything outside
        // the 16-bit range.
        return Variant::SmallInt(qint16(ToOrdinal(value, -32768, 32767, fieldName)));
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        if (value.kind() == Variant::Kind::Integer)
            return value;
        return Variant(int(
            ToOrdinal(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), fieldName)));
    case TFieldType::ftLargeint:
        if (value.kind() == Variant::Kind::Int64)
            return value;
        return Variant(ToOrdinal(value, std::numeric_limits<qint64>::min(),
                                 std::numeric_limits<qint64>::max(), fieldName));
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        if (value.kind() == Variant::Kind::Double)
            return value;
        return Variant(ToFloat(value, fieldName));
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        // A date-time passes with both its parts, even for ftDate and ftTime; nothing is cut off
        // here.
        if (value.kind() == Variant::Kind::DateTime)
            return value;
        try {
            if (value.kind() == Variant::Kind::String)
                return Variant(StrToDateTime(Trim(value.ToString())));
            return Variant(TDateTime(value.ToDouble()));
        } catch (const EConvertError &) {
            ThrowNotValid(value, fieldName);
        }
    case TFieldType::ftBoolean:
        if (value.kind() == Variant::Kind::Bool)
            return value;
        try {
            return Variant(value.ToBool());
        } catch (const EConvertError &) {
            ThrowNotValid(value, fieldName);
        }
    default:
        break;
    }
    return value;
}

// Not an exact inverse of StorageKind: ftCurrency is stored as Double, which maps back to ftFloat,
// and ftDate comes back as ftDateTime.
TFieldType FieldTypeOfKind(Variant::Kind kind)
{
    switch (kind) {
    case Variant::Kind::Bool:
        return TFieldType::ftBoolean;
    case Variant::Kind::SmallInt:
        return TFieldType::ftSmallint;
    case Variant::Kind::Integer:
        return TFieldType::ftInteger;
    case Variant::Kind::Int64:
        return TFieldType::ftLargeint;
    case Variant::Kind::Double:
        return TFieldType::ftFloat;
    case Variant::Kind::DateTime:
        return TFieldType::ftDateTime;
    case Variant::Kind::String:
        return TFieldType::ftString;
    case Variant::Kind::Bytes:
        return TFieldType::ftBlob;
    default:
        return TFieldType::ftUnknown;
    }
}

int CompareValues(const Variant &a, const Variant &b, bool caseInsensitive)
{
    const bool aNull = a.IsEmptyOrNull();
    const bool bNull = b.IsEmptyOrNull();
    // Two nulls are equal and a single one sorts first, so Null against 0 gives -1.
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? -1 : 1);
    // Whole numbers are compared as 64-bit integers because a double is exact only up to 2^53:
    // 9007199254740993 and 9007199254740992 would look equal as doubles.
    if (a.IsOrdinal() && b.IsOrdinal()) {
        const qint64 x = a.ToInt64(), y = b.ToInt64();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const bool aText = a.kind() == Variant::Kind::String;
    const bool bText = b.kind() == Variant::Kind::String;
    if (IsNumberLike(a) && IsNumberLike(b)) {
        const double x = a.ToDouble(), y = b.ToDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if ((IsNumberLike(a) && bText) || (aText && IsNumberLike(b))) {
        // A text against a number compares by value when it reads as one, as typed
        // literals in filters do.
        const Variant &text = aText ? a : b;
        const Variant &number = aText ? b : a;
        double t = 0;
        bool ok = false;
        if (number.kind() == Variant::Kind::DateTime) {
            TDateTime dt;
            ok = TryStrToDateTime(Trim(text.ToString()), dt);
            t = dt.Value();
        } else {
            t = Trim(text.ToString()).toDouble(&ok);
        }
        if (ok) {
            const double n = number.ToDouble();
            const int c = t < n ? -1 : (t > n ? 1 : 0);
            // The result was worked out as text against number, so it is reversed when the number
            // is on the left. "10" against 9 gives 1, and 9 against "10" gives -1; as characters
            // "10" would come first.
            return aText ? c : -c;
        }
    }
    if (a.kind() == Variant::Kind::Bytes && b.kind() == Variant::Kind::Bytes) {
        const QByteArray x = a.ToBytes(), y = b.ToBytes();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int c =
        a.ToString().compare(b.ToString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    // QString::compare promises only a sign, so the result is reduced to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool SameValue(const Variant &a, const Variant &b, bool caseInsensitive)
{
    return CompareValues(a, b, caseInsensitive) == 0;
}

} // namespace kferrox
