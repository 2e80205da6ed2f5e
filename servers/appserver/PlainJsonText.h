#pragma once
// The pieces of plain JSON text that both passes of the request reader read alike: white space,
// escapes, UTF-8, numbers and the decoding of a string that was checked already.

#include <QJsonValue>
#include <QString>

#include <optional>

namespace kferrox::appserver {

class BodyReleaser;

inline bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The value of a hexadecimal digit, -1 for any other character.
inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline bool IsNonCharacter(char32_t cp)
{
    return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

inline bool IsUtf8Continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The value of a number's text, as the JSON reader keeps it: whole numbers within 64 bits as
// integers, others as doubles; nothing when it is not finite. `negativeZero` tells "-0" apart.
std::optional<QJsonValue> PlainJsonNumber(const char *start, const char *end, bool &negativeZero);

// Decodes the checked string from `open` (its opening quote) to `close` (its closing one), its
// first `maxUnits` UTF-16 units at most (-1: all). While it reads a long one, `releaser` (when
// given) gives back the body behind.
QString DecodePlainJsonString(const char *open, const char *close, qsizetype maxUnits = -1,
                              BodyReleaser *releaser = nullptr);

} // namespace kferrox::appserver
