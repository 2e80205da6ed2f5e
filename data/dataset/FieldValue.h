#pragma once
// Values as fields hold them: a variant of the field type's kind, or Null. One place for
// the conversions every field, parameter and filter relies on.

#include "core/Variant.h"
#include "data/dataset/DBTypes.h"

namespace kferrox {

// The variant kind a field of this type stores.
Variant::Kind StorageKind(TFieldType type);

// Converts `value` to the kind of `type`. Empty, Null and blank text for a non-text type
// give Null. Text longer than `size` is cut to it, as the platform does for string fields.
// Raises EConvertError for a value that is not of the type, EDatabaseError for a number
// outside the type's range; both name `fieldName`.
Variant CoerceValue(const Variant &value, TFieldType type, int size, const QString &fieldName);

// The field type that holds a variant of this kind without loss (for parameters and
// fields made from values).
TFieldType FieldTypeOfKind(Variant::Kind kind);

// Orders two values: Null and Empty first, numbers and date-times by value, texts by
// character (case-insensitively when asked), a number against a text by value when the
// text reads as a number.
int CompareValues(const Variant &a, const Variant &b, bool caseInsensitive = false);
bool SameValue(const Variant &a, const Variant &b, bool caseInsensitive = false);

} // namespace kferrox
