#include "servers/appserver/WireRequestReader.h"

#include "servers/appserver/RequestBody.h"
#include "servers/appserver/WireJson.h"

#include <QJsonArray>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxDepth = 64;
constexpr qsizetype kMaxKeyBytes = 1024;
// How much of the body is read before the part behind is given back.
constexpr qsizetype kReleaseStep = 1 << 20;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsNonCharacter(char32_t cp)
{
    return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The messages VariantFromJson gives, taken from it so that both readers say the same.
const QString &ExpectedObjectError()
{
    static const QString text = DecodeVariant(QJsonValue()).error;
    return text;
}

const QString &BadBytesError()
{
    static const QString text = DecodeVariant(QJsonObject{{u"t"_s, u"bytes"_s}, {u"v"_s, 0}}).error;
    return text;
}

class Reader {
public:
    Reader(RequestBody &body, bool release)
        : FBody(body), FBegin(body.Data()), FEnd(body.Data() + body.Size()), FReleased(FBegin),
          FRelease(release)
    {
    }

    // The first pass: true when the whole text is plain JSON of one object.
    bool Check()
    {
        p = FBegin;
        SkipSpace();
        if (p == FEnd || *p != '{' || !CheckValue(0))
            return false;
        SkipSpace();
        return p == FEnd;
    }

    WireRequest Build(const QStringList &fields)
    {
        p = FBegin;
        WireRequest request;
        SkipSpace();
        Expect('{');
        SkipSpace();
        if (*p == '}')
            return request;
        while (true) {
            const QString key = BuildString();
            SkipSpace();
            Expect(':');
            SkipSpace();
            if (!fields.isEmpty() && !fields.contains(key))
                SkipValue();
            else if (key == u"args"_s && *p == '[')
                request.args = BuildTypedList();
            else if (key == u"params"_s && *p == '[')
                request.params = BuildParams();
            else if (IsName(key) && *p == '"')
                // A name longer than a name may be is refused for its length alone: what lies
                // beyond that is never kept.
                request.fields.insert(key, BuildString(kMaxNameLength + 1));
            else
                request.fields.insert(key, BuildJson());
            GiveBack();
            SkipSpace();
            if (*p++ == '}')
                break;
            SkipSpace();
        }
        return request;
    }

private:
    void SkipSpace()
    {
        while (p < FEnd && IsSpace(*p))
            ++p;
    }

    void Expect(char c)
    {
        if (p >= FEnd || *p != c)
            throw std::logic_error("request text changed between its passes");
        ++p;
    }

    void GiveBack()
    {
        if (FRelease && p - FReleased >= kReleaseStep) {
            FBody.ReleaseBefore(p - FBegin);
            FReleased = p;
        }
    }

    // ---- first pass -------------------------------------------------------------------

    bool CheckValue(int depth)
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

    bool CheckLiteral(const char *word)
    {
        const size_t length = std::strlen(word);
        if (size_t(FEnd - p) < length || std::memcmp(p, word, length) != 0)
            return false;
        p += length;
        return true;
    }

    bool CheckObject(int depth)
    {
        if (depth > kMaxDepth)
            return false;
        ++p;
        SkipSpace();
        if (p < FEnd && *p == '}') {
            ++p;
            return true;
        }
        QVarLengthArray<QString, 8> keys;
        QSet<QString> manyKeys;
        while (true) {
            QString key;
            if (p == FEnd || *p != '"' || !CheckString(&key))
                return false;
            // Which of two equal names counts is the JSON reader's to say.
            if (keys.contains(key) || manyKeys.contains(key))
                return false;
            if (keys.size() < 32)
                keys.append(key);
            else
                manyKeys.insert(key);
            SkipSpace();
            if (p == FEnd || *p++ != ':')
                return false;
            SkipSpace();
            if (!CheckValue(depth))
                return false;
            SkipSpace();
            if (p == FEnd)
                return false;
            const char c = *p++;
            if (c == '}')
                return true;
            if (c != ',')
                return false;
            SkipSpace();
        }
    }

    bool CheckArray(int depth)
    {
        if (depth > kMaxDepth)
            return false;
        ++p;
        SkipSpace();
        if (p < FEnd && *p == ']') {
            ++p;
            return true;
        }
        while (true) {
            if (!CheckValue(depth))
                return false;
            SkipSpace();
            if (p == FEnd)
                return false;
            const char c = *p++;
            if (c == ']')
                return true;
            if (c != ',')
                return false;
            SkipSpace();
        }
    }

    bool CheckHex4(char32_t &unit)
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
    bool CheckString(QString *key)
    {
        const char *start = ++p;
        while (true) {
            if (p == FEnd)
                return false;
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"')
                break;
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (FEnd - p < 2)
                    return false;
                const char e = p[1];
                p += 2;
                if (e == 'u') {
                    char32_t unit = 0;
                    if (!CheckHex4(unit) || unit == 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
                        return false;
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        char32_t low = 0;
                        if (FEnd - p < 2 || p[0] != '\\' || p[1] != 'u')
                            return false;
                        p += 2;
                        if (!CheckHex4(low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    }
                    if (IsNonCharacter(unit))
                        return false;
                } else if (!std::strchr("\"\\/bfnrt", e) || e == 0) {
                    return false;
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
        if (key) {
            if (p - start > kMaxKeyBytes)
                return false;
            const char *end = p;
            p = start - 1;
            *key = DecodeString(end);
            p = end;
        }
        ++p;
        return true;
    }

    // One well-formed UTF-8 sequence of two to four bytes, no surrogate, no noncharacter.
    bool CheckUtf8()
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
            if (!IsContinuation(at(i)))
                return false;
            cp = (cp << 6) | (at(i) & 0x3F);
        }
        if (IsNonCharacter(cp))
            return false;
        p += length;
        return true;
    }

    // JSON's number, whole or not, finite; "-0" is left to the JSON reader.
    bool CheckNumber()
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
        const std::optional<QJsonValue> number = Number(start, p, negativeZero);
        return number.has_value() && !negativeZero;
    }

    // The value of a number's text, as the JSON reader keeps it: whole numbers within 64 bits
    // as integers, others as doubles.
    static std::optional<QJsonValue> Number(const char *start, const char *end, bool &negativeZero)
    {
        const QByteArrayView text(start, end - start);
        bool whole = true;
        for (const char c : text)
            if (c == '.' || c == 'e' || c == 'E')
                whole = false;
        bool ok = false;
        if (whole) {
            const qint64 n = text.toLongLong(&ok);
            if (ok) {
                negativeZero = n == 0 && text.startsWith('-');
                return QJsonValue(n);
            }
        }
        const double d = text.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return std::nullopt;
        negativeZero = d == 0 && text.startsWith('-');
        return QJsonValue(d);
    }

    // ---- second pass ------------------------------------------------------------------

    static bool IsName(const QString &key)
    {
        return key == u"session"_s || key == u"method"_s || key == u"provider"_s;
    }

    // The string at p, decoded (its first `maxUnits` UTF-16 units at most); p ends past its
    // closing quote.
    QString BuildString(qsizetype maxUnits = -1)
    {
        const char *end = p + 1;
        while (*end != '"') {
            if (*end == '\\')
                ++end;
            ++end;
        }
        QString text = DecodeString(end, maxUnits);
        p = end + 1;
        return text;
    }

    // Decodes the checked string from p (its opening quote) to `end` (its closing one). Each
    // byte of UTF-8 gives at most one UTF-16 unit, so the string is made once, at its size.
    QString DecodeString(const char *end, qsizetype maxUnits = -1)
    {
        const char *s = p + 1;
        // A surrogate pair may take the last unit past the limit.
        QString text(maxUnits < 0 ? end - s : std::min<qsizetype>(end - s, maxUnits + 1), Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        char16_t *const first = out;
        const char *nextRelease = s + kReleaseStep;
        while (s < end && (maxUnits < 0 || out - first < maxUnits)) {
            if (s >= nextRelease) {
                p = s;
                GiveBack();
                nextRelease = s + kReleaseStep;
            }
            const unsigned char c = static_cast<unsigned char>(*s);
            if (c < 0x80 && c != '\\') {
                *out++ = c;
                ++s;
                continue;
            }
            if (c == '\\') {
                const char e = s[1];
                s += 2;
                switch (e) {
                case 'b':
                    *out++ = u'\b';
                    break;
                case 'f':
                    *out++ = u'\f';
                    break;
                case 'n':
                    *out++ = u'\n';
                    break;
                case 'r':
                    *out++ = u'\r';
                    break;
                case 't':
                    *out++ = u'\t';
                    break;
                case 'u': {
                    char16_t unit = 0;
                    for (int i = 0; i < 4; ++i)
                        unit = char16_t(unit * 16 + HexDigit(s[i]));
                    *out++ = unit;
                    s += 4;
                    break;
                }
                default:
                    *out++ = char16_t(e);
                    break;
                }
                continue;
            }
            int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            char32_t cp = c & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
            for (int i = 1; i < length; ++i)
                cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
            s += length;
            if (cp >= 0x10000) {
                *out++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
                *out++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                *out++ = char16_t(cp);
            }
        }
        text.truncate(out - first);
        return text;
    }

    void SkipValue()
    {
        switch (*p) {
        case '"':
            BuildSkipString();
            return;
        case '{':
        case '[': {
            int depth = 0;
            do {
                if (*p == '"') {
                    BuildSkipString();
                    continue;
                }
                if (*p == '{' || *p == '[')
                    ++depth;
                else if (*p == '}' || *p == ']')
                    --depth;
                ++p;
                GiveBack();
            } while (depth > 0);
            return;
        }
        default:
            while (p < FEnd && !IsSpace(*p) && *p != ',' && *p != '}' && *p != ']')
                ++p;
        }
    }

    void BuildSkipString()
    {
        ++p;
        while (*p != '"') {
            if (*p == '\\')
                ++p;
            ++p;
            GiveBack();
        }
        ++p;
    }

    QJsonValue BuildJson()
    {
        switch (*p) {
        case '"':
            return BuildString();
        case 't':
            p += 4;
            return true;
        case 'f':
            p += 5;
            return false;
        case 'n':
            p += 4;
            return QJsonValue::Null;
        case '{': {
            QJsonObject object;
            ++p;
            SkipSpace();
            if (*p == '}') {
                ++p;
                return object;
            }
            while (true) {
                const QString key = BuildString();
                SkipSpace();
                Expect(':');
                SkipSpace();
                object.insert(key, BuildJson());
                SkipSpace();
                if (*p++ == '}')
                    return object;
                SkipSpace();
            }
        }
        case '[': {
            QJsonArray array;
            ++p;
            SkipSpace();
            if (*p == ']') {
                ++p;
                return array;
            }
            while (true) {
                array.append(BuildJson());
                SkipSpace();
                if (*p++ == ']')
                    return array;
                SkipSpace();
            }
        }
        default: {
            const char *start = p;
            while (p < FEnd && (*p == '-' || *p == '+' || *p == '.' || *p == 'e' || *p == 'E' ||
                                (*p >= '0' && *p <= '9')))
                ++p;
            bool negativeZero = false;
            return Number(start, p, negativeZero).value_or(QJsonValue());
        }
        }
    }

    // A typed variant, decoded as VariantFromJson decodes it: a text or base64 value goes from
    // the body into the variant; whatever else is rare or small is read as JSON and handed to
    // VariantFromJson itself, so both say the same of every value.
    DecodedVariant BuildTyped()
    {
        if (*p != '{') {
            SkipValue();
            return {Variant(), ExpectedObjectError()};
        }
        ++p;
        SkipSpace();
        std::optional<QJsonValue> tag, json;
        std::optional<DecodedVariant> direct;
        while (*p != '}') {
            const QString key = BuildString();
            SkipSpace();
            Expect(':');
            SkipSpace();
            if (key == u"t"_s)
                tag = BuildJson();
            else if (key != u"v"_s)
                SkipValue();
            else if (const QString kind = tag ? tag->toString() : QString(); kind == u"string"_s && *p == '"')
                direct = DecodedVariant{Variant(BuildString()), {}};
            else if (kind == u"bytes"_s && *p == '"')
                direct = Bytes(BuildString());
            else if (kind == u"array"_s && *p == '[')
                direct = TypedArray();
            else
                json = BuildJson();
            SkipSpace();
            if (*p == ',')
                ++p;
            SkipSpace();
        }
        ++p;
        if (direct && !json)
            return *direct;
        QJsonObject object;
        if (tag)
            object.insert(u"t"_s, *tag);
        if (json)
            object.insert(u"v"_s, *json);
        return DecodeVariant(object);
    }

    static DecodedVariant Bytes(const QString &base64)
    {
        auto decoded =
            QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return {Variant(), BadBytesError()};
        return {Variant(*decoded), {}};
    }

    DecodedVariant TypedArray()
    {
        const QList<DecodedVariant> decoded = BuildTypedList();
        VariantArray items;
        items.reserve(decoded.size());
        for (const DecodedVariant &item : decoded) {
            if (!item.error.isEmpty())
                return item; // the first bad element is the array's error
            items.append(item.value);
        }
        return {Variant(std::move(items)), {}};
    }

    QList<DecodedVariant> BuildTypedList()
    {
        QList<DecodedVariant> items;
        ++p;
        SkipSpace();
        while (*p != ']') {
            items.append(BuildTyped());
            GiveBack();
            SkipSpace();
            if (*p == ',')
                ++p;
            SkipSpace();
        }
        ++p;
        return items;
    }

    QList<WireParam> BuildParams()
    {
        QList<WireParam> params;
        ++p;
        SkipSpace();
        while (*p != ']') {
            WireParam param{{}, DecodeVariant(QJsonValue())};
            if (*p != '{') {
                SkipValue();
            } else {
                ++p;
                SkipSpace();
                while (*p != '}') {
                    const QString key = BuildString();
                    SkipSpace();
                    Expect(':');
                    SkipSpace();
                    if (key == u"value"_s)
                        param.value = BuildTyped();
                    else
                        param.fields.insert(key, BuildJson());
                    SkipSpace();
                    if (*p == ',')
                        ++p;
                    SkipSpace();
                }
                ++p;
            }
            params.append(std::move(param));
            GiveBack();
            SkipSpace();
            if (*p == ',')
                ++p;
            SkipSpace();
        }
        ++p;
        return params;
    }

    RequestBody &FBody;
    const char *const FBegin;
    const char *const FEnd;
    const char *p = nullptr;
    const char *FReleased;
    const bool FRelease;
};

} // namespace

std::optional<WireRequest> ReadPlainRequest(RequestBody &body, const QStringList &fields, bool release)
{
    if (body.Size() == 0)
        return std::nullopt;
    Reader reader(body, release);
    if (!reader.Check())
        return std::nullopt;
    return reader.Build(fields);
}

} // namespace kferrox::appserver
