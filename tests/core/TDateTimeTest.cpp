/*
 * Checks dates held as one floating-point number, with whole days counted from 30 December 1899
 * and the time as a fraction of a day. The tests go from encoding and decoding to formatting and
 * parsing by pattern. Formatting reads settings shared by the whole process, so the test of the
 * patterns resets them first.
 */
#include "core/TDateTime.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kferrox;

TEST(TDateTime, EncodesDaysFromTheEpoch)
{
    EXPECT_EQ(TDateTime::EncodeDate(1899, 12, 30).Value(), 0.0);
    EXPECT_EQ(TDateTime::EncodeDate(1900, 1, 1).Value(), 2.0);
    EXPECT_EQ(TDateTime::EncodeDate(2000, 1, 1).Value(), 36526.0);
    // 18 of 24 hours is 0.75 of a day.
    EXPECT_DOUBLE_EQ(TDateTime::EncodeTime(18, 0, 0, 0).Value(), 0.75);
    EXPECT_THROW(TDateTime::EncodeDate(2025, 2, 29), EConvertError);
    EXPECT_THROW(TDateTime::EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(TDateTime, NegativeValuesKeepTheTimeOfDay)
{
    // -1.25: 29 December 1899, 06:00
    const TDateTime v(-1.25);
    int y, m, d, h, n, s, z;
    // The fraction runs forward from midnight even below zero: -1 picks the day before the epoch
    // and 0.25 of 24 hours is 06:00. Plain subtraction would give 18:00 on the 28th.
    v.DecodeDate(y, m, d);
    v.DecodeTime(h, n, s, z);
    EXPECT_EQ(QDate(y, m, d), QDate(1899, 12, 29));
    EXPECT_EQ(h, 6);
    EXPECT_EQ(TDateTime::FromQDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))).Value(), -1.25);
}

TEST(TDateTime, AValueFarBeyondAnyDateIsAnErrorNotAnOverflow)
{
    // Turning a double that is out of range into an integer is undefined in C++, so the range must
    // be tested before the conversion. NaN compares false with every bound, so a test that looks
    // just for values outside the range would let it through.
    const double notDates[] = {5.46667e24, -1e98, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    for (const double value : notDates) {
        SCOPED_TRACE(value);
        int y, m, d;
        EXPECT_THROW(TDateTime(value).DecodeDate(y, m, d), EConvertError);
        EXPECT_THROW(DateTimeToStr(TDateTime(value)), EConvertError);
    }
}

TEST(TDateTime, FormatsWithThePlatformLetters)
{
    // Starts from the default settings, which the separators and the Spanish day and month names
    // below depend on.
    FormatSettings() = TFormatSettings();
    const TDateTime v(TDateTime::EncodeDate(2026, 3, 5).Value() +
                      TDateTime::EncodeTime(14, 7, 9, 45).Value());
    // The letter m changes meaning with its place: a month in dd/mm, minutes right after h. In zzz
    // the 45 milliseconds are padded to 045, and quoted text is copied as it stands.
    const struct {
        const char16_t *Pattern;
        const char16_t *Expected;
    } cases[] = {
        {u"dd/mm/yyyy", u"05/03/2026"},
        {u"d/m/yy", u"5/3/26"},
        {u"yyyymmddhhnnss", u"20260305140709"},
        {u"hh:mm", u"14:07"}, // m after h is minutes
        {u"h:nn am/pm", u"2:07 pm"},
        {u"hh:nn:ss.zzz", u"14:07:09.045"},
        {u"dddd d 'de' mmmm", u"jueves 5 de marzo"},
        {u"ddd mmm", u"jue mar"},
        {u"c", u"05/03/2026 14:07:09"},
        {u"\"Fecha:\" dd", u"Fecha: 05"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf16(c.Pattern), v), QString::fromUtf16(c.Expected))
            << QString::fromUtf16(c.Pattern).toStdString();
    // At midnight the c pattern leaves the time out.
    EXPECT_EQ(FormatDateTime(u"c"_qs, TDateTime::EncodeDate(2026, 3, 5)), u"05/03/2026");
}

TEST(TDateTime, ParsesWithTheShortDatePattern)
{
    // The pattern describes just the date; a time may follow it, with or without PM, so 3:04 PM
    // gives 15:04. The two-digit year 30 is read as 2030. An impossible day or hour fails the
    // whole text instead of rolling over.
    const struct {
        const char16_t *Text;
        const char16_t *Pattern;
        bool Ok;
        QDateTime Expected;
    } cases[] = {
        {u"22/12/2026", u"dd/mm/yyyy", true, QDateTime(QDate(2026, 12, 22), QTime(0, 0))},
        {u"12/22/2026 3:04 PM", u"mm/dd/yyyy", true, QDateTime(QDate(2026, 12, 22), QTime(15, 4))},
        {u"2026-12-22 10:11:12", u"yyyy-mm-dd", true, QDateTime(QDate(2026, 12, 22), QTime(10, 11, 12))},
        {u"1/2/30", u"d/m/yy", true, QDateTime(QDate(2030, 2, 1), QTime(0, 0))},
        {u"31/02/2026", u"dd/mm/yyyy", false, {}},
        {u"22/12/2026 25:00", u"dd/mm/yyyy", false, {}},
        {u"hoy", u"dd/mm/yyyy", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Text).toStdString());
        TDateTime value;
        ASSERT_EQ(TryStrToDateTime(QString::fromUtf16(c.Text), value, QString::fromUtf16(c.Pattern)), c.Ok);
        if (c.Ok)
            EXPECT_EQ(value.ToQDateTime(), c.Expected);
    }
    EXPECT_THROW(StrToDateTime(u"x"_qs), EConvertError);
}

// Built before main() runs, as a namespace-scope constant in another file would be.
static const TDateTime gStaticDate = TDateTime::EncodeDate(2024, 3, 5);

TEST(TDateTime, ConstantsBuiltAtStartUpAreRight)
{
    EXPECT_EQ(gStaticDate, TDateTime::EncodeDate(2024, 3, 5));
    // Counted from 36526 for 1 January 2000: 24 years of 365 days and 6 leap days give 45292, and
    // 64 days more reach 5 March. C++ does not fix the order of start-up between source files, so
    // EncodeDate must not need a global object that is built later.
    EXPECT_EQ(gStaticDate.Value(), 45356.0);
}
