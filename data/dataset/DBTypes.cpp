/*
 * Names the field types and sorts them into text, ordinal, float and date-time groups. The groups
 * do not overlap, and ftUnknown, ftBoolean and ftBlob belong to none of them, so code that
 * branches on the groups has to handle those three itself.
 */
#include "data/dataset/DBTypes.h"

namespace kferrox {

QString FieldTypeName(TFieldType type)
{
    // There is no default label, so a compiler can warn when a new enumerator lacks a name.
    switch (type) {
    case TFieldType::ftUnknown:
        return QStringLiteral("Unknown");
    case TFieldType::ftString:
        return QStringLiteral("String");
    case TFieldType::ftFixedChar:
        return QStringLiteral("FixedChar");
    case TFieldType::ftWideString:
        return QStringLiteral("WideString");
    case TFieldType::ftSmallint:
        return QStringLiteral("Smallint");
    case TFieldType::ftInteger:
        return QStringLiteral("Integer");
    case TFieldType::ftAutoInc:
        return QStringLiteral("AutoInc");
    case TFieldType::ftLargeint:
        return QStringLiteral("Largeint");
    case TFieldType::ftBoolean:
        return QStringLiteral("Boolean");
    case TFieldType::ftFloat:
        return QStringLiteral("Float");
    case TFieldType::ftCurrency:
        return QStringLiteral("Currency");
    case TFieldType::ftDate:
        return QStringLiteral("Date");
    case TFieldType::ftTime:
        return QStringLiteral("Time");
    case TFieldType::ftDateTime:
        return QStringLiteral("DateTime");
    case TFieldType::ftMemo:
        return QStringLiteral("Memo");
    case TFieldType::ftWideMemo:
        return QStringLiteral("WideMemo");
    case TFieldType::ftBlob:
        return QStringLiteral("Blob");
    }
    // Reached only by a value outside the enum; ftUnknown has its own name.
    return QString();
}

// Memos count as text here, so a caller that wants only sized strings must exclude them, as
// WriteDataPacket does for WIDTH.
bool IsTextType(TFieldType type)
{
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
           type == TFieldType::ftWideString || type == TFieldType::ftMemo || type == TFieldType::ftWideMemo;
}

// Booleans are left out, although they are ordinal in some languages.
bool IsOrdinalType(TFieldType type)
{
    return type == TFieldType::ftSmallint || type == TFieldType::ftInteger || type == TFieldType::ftAutoInc ||
           type == TFieldType::ftLargeint;
}

bool IsFloatType(TFieldType type)
{
    return type == TFieldType::ftFloat || type == TFieldType::ftCurrency;
}

bool IsDateTimeType(TFieldType type)
{
    return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime;
}

} // namespace kferrox
