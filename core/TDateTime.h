#pragma once
// The platform's date-time: a double whose whole part counts days from 30 December 1899
// and whose fraction is the time of day. Negative values count back, with the fraction
// still the time of day (as the platform does).

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace kferrox {

class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double value) : FValue(value) {}
    constexpr double Value() const { return FValue; }

    // Throw EConvertError for a date or time that does not exist.
    static TDateTime EncodeDate(int year, int month, int day);
    static TDateTime EncodeTime(int hour, int minute, int second, int msec);
    static TDateTime Now();
    static TDateTime Date(); // today, midnight

    void DecodeDate(int &year, int &month, int &day) const;
    void DecodeTime(int &hour, int &minute, int &second, int &msec) const;

    static TDateTime FromQDateTime(const QDateTime &value); // local time as shown
    static TDateTime FromQDate(const QDate &value);
    QDateTime ToQDateTime() const;
    QDate ToQDate() const;
    QTime ToQTime() const;

    TDateTime DatePart() const;
    TDateTime TimePart() const;

    friend constexpr bool operator==(TDateTime a, TDateTime b) { return a.FValue == b.FValue; }
    friend constexpr auto operator<=>(TDateTime a, TDateTime b) { return a.FValue <=> b.FValue; }
    friend constexpr TDateTime operator+(TDateTime a, double days) { return TDateTime(a.FValue + days); }
    friend constexpr double operator-(TDateTime a, TDateTime b) { return a.FValue - b.FValue; }

private:
    double FValue = 0.0;
};

// The module-wide date and time settings every conversion uses; the session start-up
// replaces the short date format with the one the server answers.
struct TFormatSettings {
    QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString TimeAMString = QStringLiteral("a.m.");
    QString TimePMString = QStringLiteral("p.m.");
};
TFormatSettings &FormatSettings();

// Formats with the platform's pattern letters: d dd ddd dddd, m mm mmm mmmm (minutes when
// after h or before s), yy yyyy, h hh, n nn, s ss, z zzz, am/pm and a/p, "c" (short date and
// long time), quoted literals, and the separators "/" and ":". Names of days and months are Spanish.
QString FormatDateTime(const QString &pattern, TDateTime value);
QString DateToStr(TDateTime value);     // short date format
QString DateTimeToStr(TDateTime value); // short date, and the long time when the time is not midnight

// Reads a date or date-time written with the given short-date pattern (d, m, y in any order
// with one separator) and an optional time "hh:nn[:ss]". Throws EConvertError.
// An empty pattern means the module-wide short date format.
TDateTime StrToDateTime(const QString &text, const QString &shortDatePattern = QString());
bool TryStrToDateTime(const QString &text, TDateTime &value, const QString &shortDatePattern = QString());

} // namespace kferrox
