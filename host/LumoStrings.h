#pragma once
// Counted wide strings of the host interface (LumoAbi.h) and their conversions to QString.
// Shared by the module, the host and the host's libraries, so every side lays the strings out
// the same way and frees them with the same heap.

#include "host/LumoAbi.h"

#include <QString>
#include <QStringView>

namespace kferrox::lumo {

// A new counted string holding `text`; free it with FreeCounted (or LumoSysFreeString).
// Answers null only when memory runs out.
LumoBStr AllocCounted(QStringView text) noexcept;
void FreeCounted(LumoBStr value) noexcept;
// Length in UTF-16 code units, read from the prefix; 0 for null.
uint32_t CountedLength(LumoBStr value) noexcept;

// The text of a counted string (by its prefix, so embedded nulls survive); null reads as empty.
QString FromCounted(LumoBStr value);
// The text of a null-terminated UTF-16 string; null reads as empty.
QString FromWide(const LumoWChar *value);

// Owns a counted string for the span of a scope.
class CountedString {
public:
    explicit CountedString(QStringView text) : FValue(AllocCounted(text)) {}
    ~CountedString() { FreeCounted(FValue); }
    CountedString(const CountedString &) = delete;
    CountedString &operator=(const CountedString &) = delete;
    LumoBStr get() const { return FValue; }

private:
    LumoBStr FValue;
};

} // namespace kferrox::lumo
