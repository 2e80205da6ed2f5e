/*
 * Holds one value as a kind tag plus its storage and converts it on request. The three integer
 * kinds share a qint64, and Double and DateTime share a double, so the tag must be set together
 * with the storage and checked before reading it. Conversions to numbers, booleans and dates take
 * Empty as zero or false but throw on Null, while text and bytes turn both into an empty result.
 * FromQVariant and ToQVariant translate from and to Qt's type, though a round trip can change the
 * kind.
 */
#include "core/Variant.h"

#include "core/Errors.h"
#include "core/TextUtils.h"

#include <cmath>
#include <limits>

namespace kferrox {

Variant::Variant(bool value) : FKind(Kind::Bool), FStorage(value) {}
// Widened to qint64 so that the integer kinds share one storage type; the tag alone remembers the
// original size.
Variant::Variant(int value) : FKind(Kind::Integer), FStorage(qint64(value)) {}
Variant::Variant(qint64 value) : FKind(Kind::Int64), FStorage(value) {}
Variant::Variant(double value) : FKind(Kind::Double), FStorage(value) {}
Variant::Variant(TDateTime value) : FKind(Kind::DateTime), FStorage(value.Value()) {}
Variant::Variant(const QString &value) : FKind(Kind::String), FStorage(value) {}
// Without this overload a UTF-16 literal would pick the bool constructor, because C++ prefers the
// built-in pointer-to-bool conversion to one through QString.
Variant::Variant(const char16_t *value) : FKind(Kind::String), FStorage(QString::fromUtf16(value)) {}
Variant::Variant(const QByteArray &value) : FKind(Kind::Bytes), FStorage(value) {}
Variant::Variant(const VariantArray &value) : FKind(Kind::Array), FStorage(value) {}
Variant::Variant(VariantArray &&value) : FKind(Kind::Array), FStorage(std::move(value)) {}

Variant Variant::Null()
{
    // Null stores no value, so only the tag tells it from the other kinds.
    return Variant(Kind::Null, std::monostate{});
}

Variant Variant::SmallInt(qint16 value)
{
    // A named function and not a constructor, so a qint16 passed to the Variant constructor does
    // not become a SmallInt; it is promoted to int and becomes an Integer.
    return Variant(Kind::SmallInt, qint64(value));
}

Variant Variant::Array(std::initializer_list<Variant> items)
{
    return Variant(VariantArray(items));
}

Variant Variant::ArrayOfSize(qsizetype count)
{
    return Variant(VariantArray(count));
}

// Bool is left out although ToInt64 can convert it, and Format relies on this to refuse a boolean
// for %d.
bool Variant::IsOrdinal() const
{
    return FKind == Kind::SmallInt || FKind == Kind::Integer || FKind == Kind::Int64;
}

bool Variant::IsNumeric() const
{
    // DateTime is not numeric here, even though it is stored as a double.
    return IsOrdinal() || FKind == Kind::Double;
}

QString Variant::KindName(Kind kind)
{
    switch (kind) {
    case Kind::Empty:
        return QStringLiteral("Empty");
    case Kind::Null:
        return QStringLiteral("Null");
    case Kind::Bool:
        return QStringLiteral("Boolean");
    case Kind::SmallInt:
        return QStringLiteral("Smallint");
    case Kind::Integer:
        return QStringLiteral("Integer");
    case Kind::Int64:
        return QStringLiteral("Int64");
    case Kind::Double:
        return QStringLiteral("Double");
    case Kind::DateTime:
        return QStringLiteral("Date");
    case Kind::String:
        return QStringLiteral("UnicodeString");
    case Kind::Bytes:
        return QStringLiteral("Array Byte");
    case Kind::Array:
        return QStringLiteral("Array Variant");
    }
    // Reached only if `kind` holds a number outside the enumeration, as each listed case returns.
    return QString();
}

void Variant::ThrowConversion(const char16_t *target) const
{
    // Must always throw: the conversions below end with this call and have no return after it.
    // `target` is the type name shown in the message.
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(KindName(FKind), QString::fromUtf16(target)));
}

namespace {

// 3.0 gives "3", and 0.1 + 0.2 gives "0.3" because only 15 significant digits are written. The
// 1e15 limit keeps the cast to qint64 in range, and infinities and NaN fall through to
// QString::number.
QString DoubleToText(double value)
{
    // Shortest text that reads back the same number, as the platform shows floats.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

} // namespace

// Empty and Null give the same empty string, so a caller that must tell them apart has to look at
// the kind first. An array has no text form and throws.
QString Variant::ToString() const
{
    switch (FKind) {
    case Kind::Empty:
    case Kind::Null:
        return QString();
    case Kind::Bool:
        return std::get<bool>(FStorage) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::SmallInt:
    case Kind::Integer:
    case Kind::Int64:
        return QString::number(std::get<qint64>(FStorage));
    case Kind::Double:
        return DoubleToText(std::get<double>(FStorage));
    case Kind::DateTime:
        // Uses the module-wide formats, so the text depends on the settings at the time of the
        // call.
        return DateTimeToStr(TDateTime(std::get<double>(FStorage)));
    case Kind::String:
        return std::get<QString>(FStorage);
    case Kind::Bytes:
        // Takes the bytes as UTF-8, the encoding ToBytes writes for a string.
        return QString::fromUtf8(std::get<QByteArray>(FStorage));
    case Kind::Array:
        break;
    }
    ThrowConversion(u"UnicodeString");
}

qint64 Variant::ToInt64() const
{
    switch (FKind) {
    case Kind::Empty:
        return 0;
    case Kind::Bool:
        return std::get<bool>(FStorage) ? -1 : 0; // the platform's True is -1
    case Kind::SmallInt:
    case Kind::Integer:
    case Kind::Int64:
        return std::get<qint64>(FStorage);
    case Kind::Double:
    case Kind::DateTime: {
        const double v = std::get<double>(FStorage);
        // 9.2e18 lies just under the qint64 limit of about 9.223e18; converting a larger double
        // would be undefined behaviour.
        if (!std::isfinite(v) || std::fabs(v) > 9.2e18)
            ThrowConversion(u"Int64");
        // 2.5 gives 2 and 3.5 gives 4. A date is rounded as well, so a time after noon moves on to
        // the next day's number.
        return qint64(std::nearbyint(v)); // the platform rounds half to even
    }
    case Kind::String: {
        const QString text = Trim(std::get<QString>(FStorage));
        bool ok = false;
        // Tried as an integer first, because a double cannot hold each integer above 2^53. Only
        // text such as "2.5" or "1e3" goes on to the second attempt.
        const qint64 v = text.toLongLong(&ok);
        if (ok)
            return v;
        const double d = text.toDouble(&ok);
        if (ok && std::isfinite(d) && std::fabs(d) < 9.2e18)
            return qint64(std::nearbyint(d));
        ThrowConversion(u"Int64");
    }
    // Null, Bytes and Array end up here and throw, while Empty gave 0 above.
    default:
        break;
    }
    ThrowConversion(u"Int64");
}

int Variant::ToInt() const
{
    const qint64 v = ToInt64();
    // Narrowing is checked, so 3000000000 throws and does not wrap to a negative int.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        ThrowConversion(u"Integer");
    return int(v);
}

double Variant::ToDouble() const
{
    switch (FKind) {
    case Kind::Empty:
        return 0.0;
    case Kind::Bool:
        return std::get<bool>(FStorage) ? -1.0 : 0.0;
    case Kind::SmallInt:
    case Kind::Integer:
    case Kind::Int64:
        return double(std::get<qint64>(FStorage));
    case Kind::Double:
    // A date gives its raw day count, fraction included, with no rounding as in ToInt64.
    case Kind::DateTime:
        return std::get<double>(FStorage);
    case Kind::String: {
        bool ok = false;
        // Expects a point as the decimal sign. Unlike StrToFloat, it does not turn a comma into
        // one, so "3,5" throws.
        const double v = Trim(std::get<QString>(FStorage)).toDouble(&ok);
        if (ok)
            return v;
        break;
    }
    default:
        break;
    }
    ThrowConversion(u"Double");
}

bool Variant::ToBool() const
{
    switch (FKind) {
    case Kind::Empty:
        return false;
    case Kind::Bool:
        return std::get<bool>(FStorage);
    case Kind::SmallInt:
    case Kind::Integer:
    case Kind::Int64:
        // Any non-zero number is true, so both 1 and the -1 that ToInt64 gives for True convert
        // back to true.
        return std::get<qint64>(FStorage) != 0;
    case Kind::Double:
    case Kind::DateTime:
        return std::get<double>(FStorage) != 0.0;
    case Kind::String: {
        const QString text = Trim(std::get<QString>(FStorage));
        if (text.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        // Text that is neither word must be a number: "0" is false, "2" is true, and an empty
        // string throws.
        const double v = text.toDouble(&ok);
        if (ok)
            return v != 0.0;
        break;
    }
    default:
        break;
    }
    ThrowConversion(u"Boolean");
}

TDateTime Variant::ToDateTime() const
{
    switch (FKind) {
    case Kind::Empty:
        return TDateTime(0.0);
    case Kind::SmallInt:
    case Kind::Integer:
    case Kind::Int64:
        // An integer is taken as a day count, so 2 means 1 January 1900 at midnight.
        return TDateTime(double(std::get<qint64>(FStorage)));
    case Kind::Double:
    case Kind::DateTime:
        return TDateTime(std::get<double>(FStorage));
    case Kind::String: {
        TDateTime value;
        // No pattern is passed, so the text must follow the module-wide ShortDateFormat, the same
        // one ToString writes with.
        if (TryStrToDateTime(std::get<QString>(FStorage), value))
            return value;
        break;
    }
    default:
        break;
    }
    ThrowConversion(u"Date");
}

QByteArray Variant::ToBytes() const
{
    // Null is accepted here, unlike in the numeric conversions. Numbers, booleans, dates and
    // arrays throw.
    switch (FKind) {
    case Kind::Empty:
    case Kind::Null:
        return QByteArray();
    case Kind::Bytes:
        return std::get<QByteArray>(FStorage);
    case Kind::String:
        return std::get<QString>(FStorage).toUtf8();
    default:
        break;
    }
    ThrowConversion(u"Array Byte");
}

// Returns a reference into this variant's own storage, so it must not be used after the variant is
// destroyed or assigned another value.
const VariantArray &Variant::ToArray() const
{
    if (FKind != Kind::Array)
        ThrowConversion(u"Array Variant");
    return std::get<VariantArray>(FStorage);
}

qsizetype Variant::ArrayCount() const
{
    return ToArray().size();
}

qsizetype Variant::ArrayHighBound() const
{
    // The last valid index, which is -1 for an empty array, so a loop from 0 up to it does not
    // run.
    return ArrayCount() - 1;
}

// Throws on a bad index, and through ToArray also when this is not an array.
const Variant &Variant::operator[](qsizetype index) const
{
    const VariantArray &items = ToArray();
    if (index < 0 || index >= items.size())
        throw EConvertError(QStringLiteral("Variant or safe array index out of bounds"));
    return items.at(index);
}

Variant &Variant::operator[](qsizetype index)
{
    if (FKind != Kind::Array)
        ThrowConversion(u"Array Variant");
    // Reads the storage directly, since ToArray gives only a const reference. The result is
    // writable, and assigning to it changes the element in place.
    auto &items = std::get<VariantArray>(FStorage);
    if (index < 0 || index >= items.size())
        throw EConvertError(QStringLiteral("Variant or safe array index out of bounds"));
    return items[index];
}

bool operator==(const Variant &a, const Variant &b)
{
    // The kinds must match too, so Integer 1 differs from Int64 1 and from Double 1.0. Without
    // that test a DateTime would equal a Double with the same number.
    return a.FKind == b.FKind && a.FStorage == b.FStorage;
}

QVariant Variant::ToQVariant() const
{
    switch (FKind) {
    case Kind::Empty:
        return QVariant();
    case Kind::Null:
        return QVariant(QMetaType(QMetaType::QString)); // typed null
    case Kind::Bool:
        return std::get<bool>(FStorage);
    case Kind::SmallInt:
    case Kind::Integer:
        // Loses nothing, as these two kinds are built from an int or a qint16. Both become a Qt
        // int, so a SmallInt comes back through FromQVariant as an Integer.
        return int(std::get<qint64>(FStorage));
    case Kind::Int64:
        return std::get<qint64>(FStorage);
    case Kind::Double:
        return std::get<double>(FStorage);
    case Kind::DateTime:
        return TDateTime(std::get<double>(FStorage)).ToQDateTime();
    case Kind::String:
        return std::get<QString>(FStorage);
    case Kind::Bytes:
        return std::get<QByteArray>(FStorage);
    case Kind::Array: {
        QVariantList list;
        // Each item is converted by this same method, so nested arrays become nested lists.
        for (const Variant &item : std::get<VariantArray>(FStorage))
            list.append(item.ToQVariant());
        return list;
    }
    }
    return QVariant();
}

Variant Variant::FromQVariant(const QVariant &value)
{
    // Tested before isNull, which is also true for an invalid QVariant; in the other order Empty
    // would come back as Null.
    if (!value.isValid())
        return Variant();
    if (value.isNull())
        return Null();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Variant(value.toBool());
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return SmallInt(qint16(value.toInt()));
    case QMetaType::Int:
        return Variant(value.toInt());
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return Variant(value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return Variant(value.toDouble());
    case QMetaType::QDate:
        // A date without a time becomes midnight of that day.
        return Variant(TDateTime::FromQDate(value.toDate()));
    case QMetaType::QDateTime:
        return Variant(TDateTime::FromQDateTime(value.toDateTime()));
    case QMetaType::QTime:
        // A time alone becomes a fraction on day 0, so 06:00 gives 0.25.
        return Variant(TDateTime(double(value.toTime().msecsSinceStartOfDay()) / 86400000.0));
    case QMetaType::QByteArray:
        return Variant(value.toByteArray());
    case QMetaType::QVariantList: {
        VariantArray items;
        for (const QVariant &item : value.toList())
            items.append(FromQVariant(item));
        return Variant(std::move(items));
    }
    default:
        // Types not listed above are kept as the text Qt gives for them, and a QString also
        // arrives here.
        return Variant(value.toString());
    }
}

} // namespace kferrox
