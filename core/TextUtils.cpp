/*
 * Trims, recases, formats, parses and pads text. FormatFloat and the %f and %n directives of
 * Format take their digits from FixedAbs, which drops the sign, and then write a minus only if a
 * non-zero digit is left after rounding. The integer parsers share ParseInteger and differ in the
 * range they accept and in how they report failure. Text that cannot be parsed raises
 * EConvertError, except in StrToIntDef, which returns its default.
 */
#include "core/TextUtils.h"

#include "core/Errors.h"

#include <QRegularExpression>

#include <climits>
#include <cmath>

namespace kferrox {

namespace {

bool IsBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

// Must not return: Format relies on it to leave the function, for instance before it reads an
// argument that is not there.
[[noreturn]] void FormatError(const QString &pattern)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(pattern));
}

QString ChangeAsciiCase(const QString &text, bool upper)
{
    QString out = text;
    for (QChar &c : out) {
        // In ASCII the two cases of a letter lie 32 apart. Characters outside a-z or A-Z, accented
        // letters included, pass through unchanged.
        const char16_t u = c.unicode();
        if (upper && u >= u'a' && u <= u'z')
            c = QChar(u - 32);
        else if (!upper && u >= u'A' && u <= u'Z')
            c = QChar(u + 32);
    }
    return out;
}

// Groups the digits of an integer text by thousands.
QString Group(const QString &digits, QChar separator)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes in wherever the digits still to come are a multiple of three, so
        // "1234567" becomes "1,234,567". The text must hold digits only, since a sign would be
        // counted as one.
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return out;
}

// Fixed-point text of |value| with `decimals` digits, rounding half away from zero.
QString FixedAbs(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // With 2 decimals, -2.346 becomes 234.6, rounds to 235 and gives "2.35"; the caller has to put
    // the sign back.
    const double rounded = std::round(std::fabs(value) * scale) / scale;
    return QString::number(rounded, 'f', decimals);
}

} // namespace

QString Trim(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && IsBlank(text.at(start)))
        ++start;
    // Stops at `start`, so a text of blanks only gives an empty string.
    while (end > start && IsBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString TrimLeft(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && IsBlank(text.at(start)))
        ++start;
    return text.mid(start);
}

QString TrimRight(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && IsBlank(text.at(end - 1)))
        --end;
    return text.left(end);
}

QString UpperCase(const QString &text)
{
    return ChangeAsciiCase(text, true);
}

QString LowerCase(const QString &text)
{
    return ChangeAsciiCase(text, false);
}

QString AnsiUpperCase(const QString &text)
{
    return text.toUpper();
}

QString AnsiLowerCase(const QString &text)
{
    return text.toLower();
}

// Copies literal text and replaces each directive by the next argument, in order. "%%" uses up no
// argument, and arguments left over at the end are ignored.
QString Format(const QString &pattern, const VariantArray &args)
{
    QString out;
    qsizetype next = 0;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        if (++i >= n)
            FormatError(pattern);
        if (pattern.at(i) == u'%') {
            out += u'%';
            continue;
        }
        bool left = false;
        // -1 means not given, which differs from 0: "%.0f" writes no decimals, while "%f" falls
        // back to two.
        int width = -1, precision = -1;
        if (pattern.at(i) == u'-') {
            left = true;
            ++i;
        }
        // Leaves `target` alone when there are no digits, so a missing width stays -1 and a bare
        // "." keeps the precision of 0 set before the call.
        auto readInt = [&](int &target) {
            const qsizetype start = i;
            while (i < n && pattern.at(i).isDigit())
                ++i;
            if (i > start)
                target = pattern.mid(start, i - start).toInt();
        };
        readInt(width);
        if (i < n && pattern.at(i) == u'.') {
            ++i;
            precision = 0;
            readInt(precision);
        }
        // Catches both a pattern that ends inside a directive and one that asks for more arguments
        // than there are.
        if (i >= n || next >= args.size())
            FormatError(pattern);
        const QChar type = pattern.at(i).toLower();
        const Variant &arg = args.at(next++);
        QString piece;
        if (type == u'd' || type == u'u' || type == u'x') {
            // Booleans, dates and doubles are refused here, as IsOrdinal covers the integer kinds
            // only.
            if (!arg.IsOrdinal())
                FormatError(pattern);
            // Hexadecimal shows the 64-bit two's complement, so -1 prints as sixteen F's. For %d
            // the zeros go in before the sign: "%.3d" of -5 gives "-005".
            const qint64 v = arg.ToInt64();
            QString digits =
                type == u'x' ? QString::number(quint64(v), 16).toUpper() : QString::number(v < 0 ? -v : v);
            if (precision > digits.size())
                digits = digits.rightJustified(precision, u'0');
            piece = (v < 0 && type != u'x') ? u'-' + digits : digits;
        } else if (type == u's') {
            // Empty and Null print as an empty string; numbers are refused, not converted.
            if (arg.kind() != Variant::Kind::String && !arg.IsEmptyOrNull())
                FormatError(pattern);
            piece = arg.ToString();
            if (precision >= 0)
                piece.truncate(precision);
        } else if (type == u'f' || type == u'n' || type == u'e' || type == u'g') {
            if (!arg.IsNumeric())
                FormatError(pattern);
            const double v = arg.ToDouble();
            if (type == u'e') {
                piece = QString::number(v, 'E', precision < 0 ? 15 : precision);
            } else if (type == u'g') {
                piece = QString::number(v, 'G', precision < 0 ? 15 : precision);
            } else {
                const QString fixed = FixedAbs(v, precision < 0 ? 2 : precision);
                QString whole = fixed.section(u'.', 0, 0), frac = fixed.section(u'.', 1);
                if (type == u'n')
                    whole = Group(whole, u',');
                // Looks for a non-zero digit in the rounded text, so -0.001 under "%.2f" prints
                // "0.00" and not "-0.00".
                piece = (v < 0 && fixed.contains(QRegularExpression(QStringLiteral("[1-9]")))
                             ? QStringLiteral("-")
                             : QString()) +
                        whole + (frac.isEmpty() ? QString() : u'.' + frac);
            }
        } else {
            FormatError(pattern);
        }
        // Width is applied last, so it counts the sign and separators, and a longer piece is never
        // cut.
        if (width > piece.size())
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
    }
    return out;
}

// Finds the placeholders, splits them into integer and fraction parts, rounds the value to the
// fraction's length and puts the text around it back. "#,##0.00" of 1234.5 gives "1,234.50".
QString FormatFloat(const QString &pattern, double value, QChar decimalSeparator, QChar thousandSeparator)
{
    // Sections: positive;negative;zero. A negative section writes no sign of its own.
    const QStringList sections = pattern.split(u';');
    QString section = sections.value(0);
    bool writeSign = true;
    // An absent or empty second section leaves negatives to the first one, with a minus written in
    // front.
    if (value < 0 && sections.size() > 1 && !sections.at(1).isEmpty()) {
        section = sections.at(1);
        writeSign = false;
    }

    auto isPlaceholder = [](QChar c) { return c == u'0' || c == u'#'; };
    // `first` and `last` enclose the numeric part; what lies outside becomes prefix and suffix. A
    // comma counts only once the number has begun, so one in the prefix stays literal.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (isPlaceholder(c) || ((c == u'.' || c == u',') && first >= 0)) {
            if (first < 0)
                first = i;
            last = i;
        } else if ((c == u'.') && first < 0) {
            first = last = i;
        }
    }
    if (first < 0) // no digits at all: the pattern is a literal
        return section;
    const QString prefix = section.left(first);
    const QString suffix = section.mid(last + 1);
    const QString number = section.mid(first, last - first + 1);
    const qsizetype point = number.indexOf(u'.');
    const QString intPart = point < 0 ? number : number.left(point);
    const QString fracPart = point < 0 ? QString() : number.mid(point + 1);
    const bool grouping = intPart.contains(u',');

    // Mandatory integer digits: the placeholders from the first '0' up to the point.
    int minInt = 0;
    const qsizetype firstZero = intPart.indexOf(u'0');
    // "00#" counts three digits, because a # after a 0 is mandatory too; 7 then gives "007".
    // "#,##0" counts one.
    if (firstZero >= 0)
        for (qsizetype i = firstZero; i < intPart.size(); ++i)
            if (isPlaceholder(intPart.at(i)))
                ++minInt;
    int maxFrac = 0, minFrac = 0;
    for (qsizetype i = 0; i < fracPart.size(); ++i) {
        if (isPlaceholder(fracPart.at(i))) {
            ++maxFrac;
            // The last 0 sets the minimum, so "0.0#" shows one or two decimals and "0.#0" always
            // two.
            if (fracPart.at(i) == u'0')
                minFrac = maxFrac;
        }
    }

    const QString fixed = FixedAbs(value, maxFrac);
    QString whole = fixed.section(u'.', 0, 0);
    QString frac = fixed.section(u'.', 1);
    // Under "0.###" the value 1.5 is first "1.500" and loses its zeros down to "1.5".
    while (frac.size() > minFrac && frac.endsWith(u'0'))
        frac.chop(1);
    // Without a mandatory digit the leading zero goes, so 0.5 under "#.##" gives ".5".
    if (whole == u"0" && minInt == 0)
        whole.clear();
    if (whole.size() < minInt)
        whole = whole.rightJustified(minInt, u'0');
    if (grouping)
        whole = Group(whole, thousandSeparator);

    const bool isZero = !fixed.contains(QRegularExpression(QStringLiteral("[1-9]")));
    // Tested after rounding, so a small value that would show only zeros also takes the third
    // section. That section holds no ";" after the split, so the call goes no deeper.
    if (isZero && sections.size() > 2 && !sections.at(2).isEmpty())
        return FormatFloat(sections.at(2), 0.0, decimalSeparator, thousandSeparator);

    QString out = prefix;
    if (value < 0 && writeSign && !isZero)
        out += u'-';
    out += whole;
    if (!frac.isEmpty())
        out += decimalSeparator + frac;
    if (out == prefix)
        out += u'0'; // "#" of zero still shows something only when nothing else would
    return out + suffix;
}

namespace {

bool ParseInteger(const QString &text, qint64 &value)
{
    // Only leading blanks are dropped. A trailing one fails the digit check below, which is needed
    // because toLongLong would accept it.
    const QString s = TrimLeft(text);
    if (s.isEmpty())
        return false;
    bool ok = false;
    // "$FF" and "0xFF" both give 255. A sign before either prefix is refused by the decimal
    // branch.
    if (s.startsWith(u'$'))
        value = s.mid(1).toLongLong(&ok, 16);
    else if (s.startsWith(u"0x", Qt::CaseInsensitive))
        value = s.mid(2).toLongLong(&ok, 16);
    else {
        for (qsizetype i = 0; i < s.size(); ++i)
            if (!(s.at(i).isDigit() || (i == 0 && (s.at(i) == u'-' || s.at(i) == u'+'))))
                return false;
        value = s.toLongLong(&ok, 10);
    }
    return ok;
}

} // namespace

qint64 StrToInt64(const QString &text)
{
    qint64 value = 0;
    if (!ParseInteger(text, value))
        throw EConvertError(u'\'' + text + QStringLiteral("' is not a valid integer value"));
    return value;
}

int StrToInt(const QString &text)
{
    qint64 value = 0;
    // Reads into 64 bits first, so a number too large for an int is refused and not wrapped.
    if (!ParseInteger(text, value) || value < INT_MIN || value > INT_MAX)
        throw EConvertError(u'\'' + text + QStringLiteral("' is not a valid integer value"));
    return int(value);
}

int StrToIntDef(const QString &text, int defaultValue)
{
    qint64 value = 0;
    if (!ParseInteger(text, value) || value < INT_MIN || value > INT_MAX)
        return defaultValue;
    return int(value);
}

double StrToFloat(const QString &text)
{
    QString s = Trim(text);
    // A single comma counts as the decimal point if there is no point, so "3,5" is 3.5 and "1,234"
    // is 1.234. "1,234.5" keeps its comma and is refused.
    if (!s.contains(u'.') && s.count(u',') == 1)
        s.replace(u',', u'.');
    bool ok = false;
    const double value = s.toDouble(&ok);
    if (!ok)
        throw EConvertError(u'\'' + text + QStringLiteral("' is not a valid floating point value"));
    return value;
}

QString QuotedStr(const QString &text)
{
    QString inner = text;
    // Inner quotes are doubled before the outer ones are added, so it's becomes 'it''s'.
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

QString PadRight(const QString &text, int width)
{
    // The last argument turns off truncation, so a longer text comes back whole.
    return text.leftJustified(width, u' ', false);
}

QString PadLeft(const QString &text, int width)
{
    return text.rightJustified(width, u' ', false);
}

QString ExtractFileName(const QString &path)
{
    // Without a "/" lastIndexOf returns -1, so the cut starts at 0 and the whole text is the name.
    // A path ending in "/" gives an empty one.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace kferrox
