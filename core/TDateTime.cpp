/*
 * Converts between calendar dates, clock times, text and a double that counts days from the epoch.
 * Split takes a value apart into whole days and milliseconds, and the decoders, the conversions to
 * Qt types and the formatter all go through it; building a value does the reverse, adding or
 * subtracting the time by the sign of the day. Formatting and parsing share the FormatSettings
 * object, so text written under one short date format may not read back after that format changes.
 * Bad input raises EConvertError, except in TryStrToDateTime, which returns false.
 */
#include "core/TDateTime.h"

#include "core/Errors.h"

#include <cmath>

namespace kferrox {

namespace {

// A day fraction times this gives milliseconds since midnight: 0.25 becomes 21600000, which is
// 06:00.
constexpr qint64 kMsPerDay = 86400000;
// 30 December 1899, as a constant so dates built during static initialisation are right too.
constexpr QDate kEpoch = QDate::fromJulianDay(2415019);

// Sunday comes first because the index is Qt's dayOfWeek() modulo 7, which turns Qt's 7 for Sunday
// into 0.
const char16_t *const kShortDays[] = {u"dom", u"lun", u"mar", u"mié", u"jue", u"vie", u"sáb"};
const char16_t *const kLongDays[] = {u"domingo", u"lunes",   u"martes", u"miércoles",
                                     u"jueves",  u"viernes", u"sábado"};
// Indexed by month - 1, since decoded months start at 1.
const char16_t *const kShortMonths[] = {u"ene", u"feb", u"mar", u"abr", u"may", u"jun",
                                        u"jul", u"ago", u"sep", u"oct", u"nov", u"dic"};
const char16_t *const kLongMonths[] = {u"enero",      u"febrero", u"marzo",     u"abril",
                                       u"mayo",       u"junio",   u"julio",     u"agosto",
                                       u"septiembre", u"octubre", u"noviembre", u"diciembre"};

// Whole days (towards zero) and the time of day in milliseconds, as the platform splits a value.
void Split(double value, qint64 &days, qint64 &ms)
{
    // Years 1 to 9999 lie within a few million days; a value far beyond (or not a number) is no
    // date at all, and converting it to whole days would be undefined.
    if (!(std::fabs(value) < 1e9))
        throw EConvertError(QStringLiteral("%1 no es una fecha válida").arg(value));
    // Truncation goes towards zero, so -1.25 splits into day -1 (29 December 1899) and a quarter
    // of a day, 06:00. Rounding down would give day -2 and 18:00 instead.
    const double whole = std::trunc(value);
    days = static_cast<qint64>(whole);
    // Rounds instead of cutting, because many times have no exact binary fraction and a cut could
    // lose a millisecond.
    ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    // A fraction just below one can round up to 86400000, which is no time of day. It is held at
    // 23:59:59.999, so the day computed above stays right.
    if (ms >= kMsPerDay)
        ms = kMsPerDay - 1;
}

// A value already wider than `width` comes out whole, since rightJustified does not cut by
// default.
QString Pad(int value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

} // namespace

TFormatSettings &FormatSettings()
{
    // A function-local static is built on the first call, so code running during static
    // initialisation elsewhere also finds the defaults in place. The reference is writable, and a
    // change reaches each later conversion that reads the settings.
    static TFormatSettings settings;
    return settings;
}

TDateTime TDateTime::EncodeDate(int year, int month, int day)
{
    const QDate date(year, month, day);
    // QDate also accepts years outside 1 to 9999, negative ones for example, so the range needs
    // its own check.
    if (!date.isValid() || year < 1 || year > 9999)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return FromQDate(date);
}

TDateTime TDateTime::EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    // The sum is at most 86399999 and fits an int. It becomes a double before the division, which
    // would otherwise be between integers and give 0. 18:00 is 64800000 / 86400000 = 0.75.
    return TDateTime(double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMsPerDay);
}

TDateTime TDateTime::Now()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime TDateTime::Date()
{
    return FromQDate(QDate::currentDate());
}

void TDateTime::DecodeDate(int &year, int &month, int &day) const
{
    qint64 days, ms;
    // Throws before the output parameters are touched when the value is out of range.
    Split(FValue, days, ms);
    kEpoch.addDays(days).getDate(&year, &month, &day);
}

void TDateTime::DecodeTime(int &hour, int &minute, int &second, int &msec) const
{
    qint64 days, ms;
    Split(FValue, days, ms);
    // For 45296789 ms the four lines give 12, 34, 56 and 789.
    hour = int(ms / 3600000);
    minute = int(ms / 60000 % 60);
    second = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

TDateTime TDateTime::FromQDate(const QDate &value)
{
    // 1 January 1900 gives 2 and 29 December 1899 gives -1; with no fraction the time is midnight.
    return TDateTime(double(kEpoch.daysTo(value)));
}

TDateTime TDateTime::FromQDateTime(const QDateTime &value)
{
    const qint64 days = kEpoch.daysTo(value.date());
    const double fraction = double(value.time().msecsSinceStartOfDay()) / kMsPerDay;
    // Before the epoch the time is subtracted, so that Split reads it back: 29 December 1899 at
    // 06:00 is -1 - 0.25 = -1.25. Adding it would give -0.75, which decodes as 30 December at
    // 18:00.
    return TDateTime(days < 0 ? double(days) - fraction : double(days) + fraction);
}

QDate TDateTime::ToQDate() const
{
    qint64 days, ms;
    Split(FValue, days, ms);
    return kEpoch.addDays(days);
}

QTime TDateTime::ToQTime() const
{
    qint64 days, ms;
    Split(FValue, days, ms);
    // Split keeps ms below one full day, so it fits an int and makes a valid QTime.
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime TDateTime::ToQDateTime() const
{
    return QDateTime(ToQDate(), ToQTime());
}

TDateTime TDateTime::DatePart() const
{
    // Cuts towards zero as Split does, so -1.25 keeps day -1.
    return TDateTime(std::trunc(FValue));
}

TDateTime TDateTime::TimePart() const
{
    // The absolute value keeps the time positive: -1.25 gives 0.25, or 06:00.
    return TDateTime(std::fabs(FValue - std::trunc(FValue)));
}

// Walks the pattern from left to right, taking a run of one letter, in either case, as one
// directive. The letters c and t and runs of five or more d call this function again with a format
// from the settings, so those formats must not contain a directive that leads back to themselves,
// or the recursion would not end.
QString FormatDateTime(const QString &pattern, TDateTime value)
{
    const TFormatSettings &fs = FormatSettings();
    int year, month, day, hour, minute, second, msec;
    value.DecodeDate(year, month, day);
    value.DecodeTime(hour, minute, second, msec);
    const int dow = value.ToQDate().dayOfWeek() % 7; // 0 = Sunday

    // A 12-hour clock is used when the pattern holds an am/pm marker.
    const QString lower = pattern.toLower();
    // Decided before the loop because the hour usually stands ahead of its marker, as in "hh:nn
    // am/pm".
    const bool twelve = lower.contains(u"am/pm") || lower.contains(u"a/p") || lower.contains(u"ampm");
    // Hours 0 and 12 both show as 12, and 15 shows as 3.
    const int shownHour = twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour;

    QString out;
    bool afterHour = false;
    const qsizetype n = pattern.size();
    // Counts how many characters from i on equal c, ignoring case. c must be passed in lower case,
    // as only the pattern's side is lowered.
    auto run = [&](qsizetype i, QChar c) {
        qsizetype j = i;
        while (j < n && pattern.at(j).toLower() == c)
            ++j;
        return j - i;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar ch = pattern.at(i);
        const QChar lc = ch.toLower();
        // Either kind of quote is closed only by its own kind. Without a closing quote the rest of
        // the pattern is literal, and i becomes n + 1, which still ends the loop.
        if (ch == u'"' || ch == u'\'') {
            const qsizetype end = pattern.indexOf(ch, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // The first two markers print their own letters, so "AM/PM" gives capitals, while "ampm"
        // takes its text from the settings. The test uses the 24-hour value, not shownHour.
        if (lc == u'a') {
            const QString rest = lower.mid(i);
            if (rest.startsWith(u"am/pm")) {
                const QString marker = pattern.mid(i, 5);
                out += hour < 12 ? marker.left(2) : marker.right(2);
                i += 5;
            } else if (rest.startsWith(u"a/p")) {
                const QString marker = pattern.mid(i, 3);
                out += hour < 12 ? marker.left(1) : marker.right(1);
                i += 3;
            } else if (rest.startsWith(u"ampm")) {
                out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
                i += 4;
            } else {
                out += ch;
                ++i;
            }
            continue;
        }
        if (lc == u'/') {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (lc == u':') {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        const qsizetype len = run(i, lc);
        bool isHour = false;
        if (lc == u'd') {
            switch (len) {
            case 1:
                out += QString::number(day);
                break;
            case 2:
                out += Pad(day, 2);
                break;
            case 3:
                out += QString::fromUtf16(kShortDays[dow]);
                break;
            case 4:
                out += QString::fromUtf16(kLongDays[dow]);
                break;
            case 5:
                out += FormatDateTime(fs.ShortDateFormat, value);
                break;
            default:
                out += FormatDateTime(fs.LongDateFormat, value);
                break;
            }
        } else if (lc == u'm') {
            // In "dd/mm hh:mm" the first mm is the month and the second the minutes. Three or more
            // letters name the month even after an hour.
            if (afterHour && len <= 2) {
                out += len == 1 ? QString::number(minute) : Pad(minute, 2);
            } else {
                switch (len) {
                case 1:
                    out += QString::number(month);
                    break;
                case 2:
                    out += Pad(month, 2);
                    break;
                case 3:
                    out += QString::fromUtf16(kShortMonths[month - 1]);
                    break;
                default:
                    out += QString::fromUtf16(kLongMonths[month - 1]);
                    break;
                }
            }
        } else if (lc == u'y') {
            out += len <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        } else if (lc == u'h') {
            out += len == 1 ? QString::number(shownHour) : Pad(shownHour, 2);
            isHour = true;
        } else if (lc == u'n') {
            out += len == 1 ? QString::number(minute) : Pad(minute, 2);
        } else if (lc == u's') {
            out += len == 1 ? QString::number(second) : Pad(second, 2);
        } else if (lc == u'z') {
            out += len < 3 ? QString::number(msec) : Pad(msec, 3);
        } else if (lc == u't') {
            out += FormatDateTime(len == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value);
        } else if (lc == u'c') {
            out += FormatDateTime(fs.ShortDateFormat, value);
            if (hour || minute || second || msec)
                out += u' ' + FormatDateTime(fs.LongTimeFormat, value);
        } else {
            out += pattern.mid(i, len);
        }
        // Separators, spaces and quoted text leave the flag alone, so the mm in "hh:mm" still
        // follows an hour. Any other directive letter clears it.
        if (lc.isLetter())
            afterHour = isHour;
        i += len;
    }
    return out;
}

QString DateToStr(TDateTime value)
{
    return FormatDateTime(FormatSettings().ShortDateFormat, value);
}

QString DateTimeToStr(TDateTime value)
{
    return FormatDateTime(QStringLiteral("c"), value);
}

// `value` is written only on success, so a failed parse leaves the caller's variable as it was.
// Text left over after the date, time and marker makes the parse fail.
bool TryStrToDateTime(const QString &text, TDateTime &value, const QString &shortDatePattern)
{
    const QString pattern =
        (shortDatePattern.isEmpty() ? FormatSettings().ShortDateFormat : shortDatePattern).toLower();
    // Order of day, month and year as the pattern writes them.
    QList<QChar> order;
    // Only the first of each letter counts, so "dd/mm/yyyy" gives d, m, y.
    for (QChar c : pattern)
        if ((c == u'd' || c == u'm' || c == u'y') && !order.contains(c))
            order.append(c);
    if (order.size() != 3)
        return false;

    const QString s = text.trimmed();
    qsizetype i = 0;
    // Reads up to maxDigits digits and moves i past them. A result of 0 means no digit was found
    // and `out` is unchanged.
    auto readNumber = [&](int &out, int maxDigits) {
        const qsizetype start = i;
        while (i < s.size() && s.at(i).isDigit() && i - start < maxDigits)
            ++i;
        if (i == start)
            return qsizetype(0);
        out = s.mid(start, i - start).toInt();
        return i - start;
    };
    int day = 0, month = 0, year = 0;
    qsizetype yearDigits = 0;
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            // Any single character other than a digit or space separates the parts, whatever the
            // pattern shows: "31-12-2024" is read under "dd/mm/yyyy".
            if (i >= s.size() || s.at(i).isDigit() || s.at(i).isSpace())
                return false;
            ++i;
        }
        const QChar part = order[k];
        int &target = part == u'd' ? day : part == u'm' ? month : year;
        const qsizetype digits = readNumber(target, part == u'y' ? 4 : 2);
        if (!digits)
            return false;
        if (part == u'y')
            yearDigits = digits;
    }
    // The number of digits typed decides, not the value: "49" is 2049 and "50" is 1950, but "0049"
    // stays year 49.
    if (yearDigits <= 2)
        year += year < 50 ? 2000 : 1900;
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;

    int hour = 0, minute = 0, second = 0, msec = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    if (i < s.size()) {
        if (!readNumber(hour, 2) || i >= s.size() || s.at(i) != u':')
            return false;
        ++i;
        if (!readNumber(minute, 2))
            return false;
        if (i < s.size() && s.at(i) == u':') {
            ++i;
            if (!readNumber(second, 2))
                return false;
            if (i < s.size() && s.at(i) == u'.') {
                ++i;
                if (!readNumber(msec, 3))
                    return false;
            }
        }
        // Dropping the dots lets the default "p.m." of the settings match "pm".
        const QString marker = s.mid(i).trimmed().toLower().remove(u'.');
        if (marker == u"pm" || marker == u"p") {
            if (hour < 12)
                hour += 12;
        } else if (marker == u"am" || marker == u"a") {
            if (hour == 12)
                hour = 0;
        } else if (!marker.isEmpty()) {
            return false;
        }
        // Checked after the marker has shifted the hour, and before EncodeTime, which would throw
        // where this function must return false.
        if (hour > 23 || minute > 59 || second > 59)
            return false;
    }
    const double days = TDateTime::FromQDate(date).Value();
    const double time = TDateTime::EncodeTime(hour, minute, second, msec).Value();
    // Follows the sign rule of FromQDateTime, so dates before the epoch decode to the time that
    // was typed.
    value = TDateTime(days < 0 ? days - time : days + time);
    return true;
}

TDateTime StrToDateTime(const QString &text, const QString &shortDatePattern)
{
    TDateTime value;
    if (!TryStrToDateTime(text, value, shortDatePattern))
        throw EConvertError(u'\'' + text + QStringLiteral("' is not a valid date and time"));
    return value;
}

} // namespace kferrox
