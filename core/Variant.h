#pragma once
// The system's variant: unassigned (Empty) versus Null, small integer versus integer,
// date-times as doubles, zero-based arrays of variants, and conversions that fail with
// EConvertError. QVariant appears only at the boundary with Qt models and drivers.

#include "core/TDateTime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <variant>

namespace kferrox {

class Variant;
using VariantArray = QList<Variant>;

class Variant {
public:
    enum class Kind { Empty, Null, Bool, SmallInt, Integer, Int64, Double, DateTime, String, Bytes, Array };

    Variant() = default; // Empty
    Variant(bool value);
    Variant(int value); // Integer
    Variant(qint64 value);
    Variant(double value);
    Variant(TDateTime value);
    Variant(const QString &value);
    Variant(const char16_t *value);
    Variant(const QByteArray &value); // Bytes
    Variant(const VariantArray &value);
    Variant(VariantArray &&value);
    // Text literals must be UTF-16 on purpose (u"..."); a narrow literal would be ambiguous.
    Variant(const char *) = delete;

    static Variant Null();
    static Variant SmallInt(qint16 value);
    static Variant Array(std::initializer_list<Variant> items);
    // A zero-based array of `count` Empty elements (VarArrayCreate([0, count - 1], varVariant)).
    static Variant ArrayOfSize(qsizetype count);

    Kind kind() const { return FKind; }
    bool IsEmpty() const { return FKind == Kind::Empty; }
    bool IsNull() const { return FKind == Kind::Null; }
    bool IsEmptyOrNull() const { return FKind == Kind::Empty || FKind == Kind::Null; }
    bool IsArray() const { return FKind == Kind::Array; }
    bool IsNumeric() const; // Bool excluded, DateTime excluded
    bool IsOrdinal() const; // SmallInt, Integer, Int64
    static QString KindName(Kind kind);

    // Conversions. Empty and Null read as "" / 0 / false for text and numbers where the
    // platform allows it (text: both give ""; numbers: Empty gives 0, Null raises).
    QString ToString() const;
    int ToInt() const;
    qint64 ToInt64() const;
    double ToDouble() const;
    bool ToBool() const;
    TDateTime ToDateTime() const;
    QByteArray ToBytes() const;
    const VariantArray &ToArray() const; // raises for a non-array

    // Array access (zero-based); raises EConvertError outside the bounds or on a non-array.
    qsizetype ArrayHighBound() const; // count - 1, as VarArrayHighBound(v, 1)
    qsizetype ArrayCount() const;
    const Variant &operator[](qsizetype index) const;
    Variant &operator[](qsizetype index);

    // Same kind and equal value; arrays compare element by element.
    friend bool operator==(const Variant &a, const Variant &b);

    QVariant ToQVariant() const;
    static Variant FromQVariant(const QVariant &value);

private:
    using Storage = std::variant<std::monostate, bool, qint64, double, QString, QByteArray, VariantArray>;
    Variant(Kind kind, Storage storage) : FKind(kind), FStorage(std::move(storage)) {}
    [[noreturn]] void ThrowConversion(const char16_t *target) const;

    Kind FKind = Kind::Empty;
    Storage FStorage;
};

// VarToStr: Empty and Null give "".
inline QString VarToStr(const Variant &value)
{
    return value.ToString();
}

} // namespace kferrox
