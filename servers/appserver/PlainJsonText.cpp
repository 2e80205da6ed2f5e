#include "servers/appserver/PlainJsonText.h"

#include "servers/appserver/BodyReleaser.h"

#include <QByteArrayView>

#include <algorithm>
#include <cmath>

namespace kferrox::appserver {

std::optional<QJsonValue> PlainJsonNumber(const char *start, const char *end, bool &negativeZero)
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
    // Qt's reader keeps a whole value as an integer however it was written ("1e17", "2.0"), up to
    // the limits of 64 bits; QJsonValue(double) alone does so only up to 2^53.
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == std::trunc(d))
        return QJsonValue(qint64(d));
    return QJsonValue(d);
}

// Each byte of UTF-8 gives at most one UTF-16 unit, so the string is made once, at its size.
QString DecodePlainJsonString(const char *open, const char *close, qsizetype maxUnits, BodyReleaser *releaser)
{
    const char *s = open + 1;
    const char *const end = close;
    // A surrogate pair may take the last unit past the limit.
    QString text(maxUnits < 0 ? end - s : std::min<qsizetype>(end - s, maxUnits + 1), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    char16_t *const first = out;
    const char *nextRelease = releaser ? s + BodyReleaser::kStep : end;
    while (s < end && (maxUnits < 0 || out - first < maxUnits)) {
        if (s >= nextRelease) {
            releaser->ReadUpTo(s);
            nextRelease = s + BodyReleaser::kStep;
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

} // namespace kferrox::appserver
