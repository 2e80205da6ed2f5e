#pragma once
// Kinds and states the dataset components share: field types, dataset states, the state
// of a record in the change log, and the options of filters and locate.

#include "ui/UiServices.h" // TUpdateKind, TReconcileAction

#include <QString>

namespace kferrox {

enum class TFieldType {
    ftUnknown,
    ftString,    // variable text of up to Size characters
    ftFixedChar, // blank-padded text of Size characters
    ftWideString,
    ftSmallint,
    ftInteger,
    ftAutoInc,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftDate,
    ftTime,
    ftDateTime,
    ftMemo,
    ftWideMemo,
    ftBlob,
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

enum class TFieldKind { fkData, fkCalculated };

// A record's place in the change log.
enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

enum TLocateOption : unsigned { loCaseInsensitive = 1u << 0, loPartialKey = 1u << 1 };
using TLocateOptions = unsigned;

enum TFilterOption : unsigned { foCaseInsensitive = 1u << 0, foNoPartialCompare = 1u << 1 };
using TFilterOptions = unsigned;

// The parameter's role, as the platform tells them apart.
enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput };

QString FieldTypeName(TFieldType type);
bool IsTextType(TFieldType type);    // string, fixed, wide, memo
bool IsOrdinalType(TFieldType type); // smallint, integer, autoinc, largeint
bool IsFloatType(TFieldType type);   // float, currency
bool IsDateTimeType(TFieldType type);

} // namespace kferrox
