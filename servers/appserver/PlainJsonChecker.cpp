#include "servers/appserver/PlainJsonChecker.h"

#include "servers/appserver/PlainJsonText.h"

#include <QSet>
#include <QString>
#include <QVarLengthArray>

#include <cstring>
#include <optional>

namespace kferrox::appserver {

namespace {

constexpr int kMaxDepth = 64;
// Qt's reader takes no deeper nesting.
constexpr int kMaxReaderDepth = 1024;
// Names are short; a longer one is left to Qt's reader.
constexpr qsizetype kMaxKeyBytes = 1024;

} // namespace

bool PlainJsonChecker::IsPlainObject()
{
    return Scan() && FPlain && FTop == '{';
}

bool PlainJsonChecker::Scan()
{
    p = FBegin;
    FPlain = true;
    FFrames.clear();
    FValueEnd = nullptr;
    if (FEnd - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) {
        p += 3; // Qt's reader passes over a byte order mark
        FPlain = false;
    }
    SkipSpace();
    FTop = p == FEnd ? 0 : *p;
    if ((FTop != '{' && FTop != '[') || !CheckValue(0))
        return false;
    FValueEnd = p;
    SkipSpace();
    return p == FEnd;
}

QByteArray PlainJsonChecker::Prefix() const
{
    if (FValueEnd)
        return FTop == '{' ? QByteArray("{}") : QByteArray("[]");
    QByteArray prefix;
    for (qsizetype i = 0; i < FFrames.size(); ++i) {
        const Frame &frame = FFrames[i];
        const bool inner = i == FFrames.size() - 1;
        if (frame.open == '{')
            prefix += inner ? (frame.first ? "{" : "{\"\":0,") : "{\"\":";
        else
            prefix += inner && !frame.first ? "[0," : "[";
    }
    return prefix;
}

qsizetype PlainJsonChecker::Resume() const
{
    if (FValueEnd)
        return FValueEnd - FBegin;
    return FFrames.isEmpty() ? 0 : FFrames.last().item - FBegin;
}

void PlainJsonChecker::SkipSpace()
{
    while (p < FEnd && IsJsonSpace(*p))
        ++p;
}

bool PlainJsonChecker::CheckValue(int depth)
{
    if (p == FEnd)
        return false;
    switch (*p) {
    case '{':
        return CheckObject(depth + 1);
    case '[':
        return CheckArray(depth + 1);
    case '"':
        return CheckString(nullptr);
    case 't':
        return CheckLiteral("true");
    case 'f':
        return CheckLiteral("false");
    case 'n':
        return CheckLiteral("null");
    default:
        return CheckNumber();
    }
}

bool PlainJsonChecker::CheckLiteral(const char *word)
{
    const size_t length = std::strlen(word);
    if (size_t(FEnd - p) < length || std::memcmp(p, word, length) != 0)
        return false;
    p += length;
    return true;
}

// Steps over the opening bracket and the spaces after it; false, past `close`, when the object
// or array is empty.
bool PlainJsonChecker::OpenList(char close)
{
    ++p;
    SkipSpace();
    if (p == FEnd || *p != close)
        return true;
    ++p;
    return false;
}

// After a member or an element: a comma (and the spaces after it), or `close`, which `closed`
// then tells. False for anything else.
bool PlainJsonChecker::StepAfterItem(char close, bool &closed)
{
    SkipSpace();
    if (p == FEnd)
        return false;
    const char c = *p++;
    closed = c == close;
    if (closed) {
        FFrames.removeLast();
        return true;
    }
    if (c != ',')
        return false;
    FFrames.last().item = p;
    FFrames.last().first = false;
    SkipSpace();
    return true;
}

bool PlainJsonChecker::CheckObject(int depth)
{
    if (depth > kMaxReaderDepth)
        return false;
    FPlain = FPlain && depth <= kMaxDepth;
    FFrames.append(Frame{'{', p + 1, true});
    if (!OpenList('}')) {
        FFrames.removeLast();
        return true;
    }
    QVarLengthArray<QString, 8> keys;
    QSet<QString> manyKeys;
    while (true) {
        QString key;
        if (p == FEnd || *p != '"' || !CheckString(&key))
            return false;
        // Which of two equal names counts is the JSON reader's to say.
        if (FPlain && (keys.contains(key) || manyKeys.contains(key)))
            FPlain = false;
        else if (FPlain && keys.size() < 32)
            keys.append(key);
        else if (FPlain)
            manyKeys.insert(key);
        SkipSpace();
        if (p == FEnd || *p++ != ':')
            return false;
        SkipSpace();
        bool closed = false;
        if (!CheckValue(depth) || !StepAfterItem('}', closed))
            return false;
        if (closed)
            return true;
    }
}

bool PlainJsonChecker::CheckArray(int depth)
{
    if (depth > kMaxReaderDepth)
        return false;
    FPlain = FPlain && depth <= kMaxDepth;
    FFrames.append(Frame{'[', p + 1, true});
    if (!OpenList(']')) {
        FFrames.removeLast();
        return true;
    }
    while (true) {
        bool closed = false;
        if (!CheckValue(depth) || !StepAfterItem(']', closed))
            return false;
        if (closed)
            return true;
    }
}

bool PlainJsonChecker::CheckHex4(char32_t &unit)
{
    if (FEnd - p < 4)
        return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexDigit(p[i]);
        if (digit < 0)
            return false;
        unit = unit * 16 + char32_t(digit);
    }
    p += 4;
    return true;
}

// A string of plain JSON; `key`, when given, receives it decoded (keys are short).
bool PlainJsonChecker::CheckString(QString *key)
{
    const char *start = ++p;
    // Qt's reader drops a byte order mark that opens a string.
    if (FEnd - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        FPlain = false;
    while (true) {
        if (p == FEnd)
            return false;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"')
            break;
        if (c < 0x20) { // Qt's reader keeps it
            FPlain = false;
            ++p;
            continue;
        }
        if (c == '\\') {
            if (FEnd - p < 2)
                return false;
            const char e = p[1];
            p += 2;
            if (e == 'u') {
                char32_t unit = 0;
                if (!CheckHex4(unit))
                    return false;
                if (unit == 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
                    FPlain = false; // Qt's reader keeps these too
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    char32_t low = 0;
                    if (FEnd - p >= 6 && p[0] == '\\' && p[1] == 'u' && HexDigit(p[2]) >= 0 &&
                        HexDigit(p[3]) >= 0 && HexDigit(p[4]) >= 0 && HexDigit(p[5]) >= 0) {
                        p += 2;
                        CheckHex4(low);
                        if (low < 0xDC00 || low > 0xDFFF)
                            FPlain = false;
                        else
                            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        FPlain = false; // a lone surrogate
                    }
                }
                if (IsNonCharacter(unit))
                    FPlain = false;
            } else if (!std::strchr("\"\\/bfnrt", e) || e == 0) {
                FPlain = false; // Qt's reader takes an unknown escape
            }
            continue;
        }
        if (c < 0x80) {
            ++p;
            continue;
        }
        if (!CheckUtf8())
            return false;
    }
    if (key && FPlain) {
        if (p - start > kMaxKeyBytes)
            FPlain = false;
        else
            *key = DecodePlainJsonString(start - 1, p);
    }
    ++p;
    return true;
}

// One well-formed UTF-8 sequence of two to four bytes, no surrogate, no noncharacter.
bool PlainJsonChecker::CheckUtf8()
{
    const auto at = [this](qsizetype i) { return static_cast<unsigned char>(p[i]); };
    const unsigned char c = at(0);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        cp = c & 0x0F;
        if (c == 0xE0)
            low = 0xA0;
        if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        cp = c & 0x07;
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F;
    } else {
        return false;
    }
    if (FEnd - p < length || at(1) < low || at(1) > high)
        return false;
    for (int i = 1; i < length; ++i) {
        if (!IsUtf8Continuation(at(i)))
            return false;
        cp = (cp << 6) | (at(i) & 0x3F);
    }
    FPlain = FPlain && !IsNonCharacter(cp); // Qt's reader keeps a noncharacter
    p += length;
    return true;
}

// JSON's number, whole or not, finite; "-0" is left to the JSON reader.
bool PlainJsonChecker::CheckNumber()
{
    const char *start = p;
    if (p < FEnd && *p == '-')
        ++p;
    if (p == FEnd || *p < '0' || *p > '9')
        return false;
    if (*p == '0') {
        ++p;
    } else {
        while (p < FEnd && *p >= '0' && *p <= '9')
            ++p;
    }
    if (p < FEnd && *p == '.') {
        ++p;
        if (p == FEnd || *p < '0' || *p > '9')
            return false;
        while (p < FEnd && *p >= '0' && *p <= '9')
            ++p;
    }
    if (p < FEnd && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < FEnd && (*p == '+' || *p == '-'))
            ++p;
        if (p == FEnd || *p < '0' || *p > '9')
            return false;
        while (p < FEnd && *p >= '0' && *p <= '9')
            ++p;
    }
    if (p - start > 64)
        return false;
    bool negativeZero = false;
    const std::optional<QJsonValue> number = PlainJsonNumber(start, p, negativeZero);
    FPlain = FPlain && !negativeZero; // "-0" is Qt's reader's to read
    return number.has_value();
}

} // namespace kferrox::appserver
