/*
 * Checks the text helpers: trimming, letter case, the Format directives, number patterns and
 * conversions between text and numbers. They are called directly and nothing is carried from one
 * test to the next. Most checks compare exact text, so padding, signs and rounding are part of
 * what callers may rely on.
 */
#include "core/TextUtils.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

using namespace kferrox;

TEST(TextUtils, TrimStripsBlanksAndControlCharacters)
{
    // The control character at the end goes along with the blanks, while the blanks inside the
    // text stay.
    EXPECT_EQ(Trim(u" \t\r\n AND x \x01"_qs), u"AND x");
    EXPECT_EQ(TrimLeft(u"  a "_qs), u"a ");
    EXPECT_EQ(TrimRight(u"  a \r"_qs), u"  a");
    EXPECT_EQ(Trim(u"\u00a0x"_qs), u"\u00a0x"); // a no-break space is not a blank
}

TEST(TextUtils, UpperCaseTouchesAsciiOnly)
{
    // UpperCase changes a to z and leaves accented letters alone; AnsiUpperCase converts those
    // too.
    EXPECT_EQ(UpperCase(u"número ñ"_qs), u"NúMERO ñ");
    EXPECT_EQ(AnsiUpperCase(u"número ñ"_qs), u"NÚMERO Ñ");
    EXPECT_EQ(LowerCase(u"ÁRBOL"_qs), u"Árbol");
}

TEST(TextUtils, FormatDirectives)
{
    // For %d the precision is a minimum number of digits, without counting the sign: -5 gives -005
    // and 1000 stays whole. A width pads on the left, or on the right after a minus, and %n adds
    // the thousands separators.
    const struct {
        const char16_t *Pattern;
        VariantArray Args;
        const char16_t *Expected;
    } cases[] = {
        {u"[%s]:%s", {Variant(u"22/12/2026"), Variant(u"Hola")}, u"[22/12/2026]:Hola"},
        {u"Control %d", {Variant(3)}, u"Control 3"},
        {u"_%.3d", {Variant(1)}, u"_001"},
        {u"_%.3d", {Variant(1000)}, u"_1000"},
        {u"%.3d", {Variant(-5)}, u"-005"},
        {u"%5s|%-5s|", {Variant(u"ab"), Variant(u"cd")}, u"   ab|cd   |"},
        {u"%.2f %n", {Variant(2.345), Variant(1234567.891)}, u"2.35 1,234,567.89"},
        {u"%x %%", {Variant(255)}, u"FF %"},
        {u"%d", {Variant::SmallInt(7)}, u"7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Format(QString::fromUtf16(c.Pattern), c.Args), QString::fromUtf16(c.Expected))
            << QString::fromUtf16(c.Pattern).toStdString();
}

TEST(TextUtils, FormatRejectsMissingOrMismatchedArguments)
{
    EXPECT_THROW(Format(u"%s %s"_qs, {Variant(u"a")}), EConvertError);
    // Arguments are not converted to suit the directive: text that looks like a number is still
    // refused for %d, and a number for %s.
    EXPECT_THROW(Format(u"%d"_qs, {Variant(u"7")}), EConvertError);
    EXPECT_THROW(Format(u"%s"_qs, {Variant(7)}), EConvertError);
    // A lone % at the end is an unfinished directive, not a percent sign; that is written %%.
    EXPECT_THROW(Format(u"50%"_qs, {}), EConvertError);
    try {
        Format(u"%d"_qs, {Variant(u"x")});
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), u"Format '%d' invalid or incompatible with argument");
    }
}

TEST(TextUtils, NumberPatterns)
{
    // A section after the semicolon formats negative values without their sign, so -3.1 gives
    // (3.10). A value that rounds to zero loses its minus, and 00# asks for at least two digits
    // without cutting 1234.
    const struct {
        const char16_t *Pattern;
        double Value;
        const char16_t *Expected;
    } cases[] = {
        {u"0", 7.6, u"8"},       {u"0", 0.4, u"0"},          {u"00#", 5, u"005"},
        {u"00#", 42, u"042"},    {u"00#", 1234, u"1234"},    {u"#,##0.00", 1234.5, u"1,234.50"},
        {u"0.###", 2.5, u"2.5"}, {u"0.00", -0.001, u"0.00"}, {u"0.00;(0.00)", -3.1, u"(3.10)"},
        {u"#", 0, u"0"},         {u"$0", 3, u"$3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf16(c.Pattern), c.Value), QString::fromUtf16(c.Expected))
            << QString::fromUtf16(c.Pattern).toStdString() << " " << c.Value;
    EXPECT_EQ(FormatFloat(u"0.00"_qs, 1.5, u','), u"1,50");
}

TEST(TextUtils, IntegerText)
{
    EXPECT_EQ(StrToInt(u"600"_qs), 600);
    EXPECT_EQ(StrToInt(u"  -12"_qs), -12);
    EXPECT_EQ(StrToInt(u"$1F"_qs), 31);
    // Blanks are accepted in front but not behind, and a number too large for the integer type is
    // an error, not a wrapped value.
    for (const char16_t *bad : {u"", u"12a", u"1.5", u"12 ", u"99999999999"})
        EXPECT_THROW(StrToInt(QString::fromUtf16(bad)), EConvertError)
            << QString::fromUtf16(bad).toStdString();
    EXPECT_EQ(StrToIntDef(u"x"_qs, -1), -1);
    EXPECT_DOUBLE_EQ(StrToFloat(u"1,5"_qs), 1.5);
    EXPECT_EQ(QuotedStr(u"O'Brien"_qs), u"'O''Brien'");
    EXPECT_EQ(PadRight(u"ab"_qs, 4), u"ab  ");
    // Padding does not cut: text already longer than the width comes back whole.
    EXPECT_EQ(PadRight(u"abcdef"_qs, 4), u"abcdef");
    EXPECT_EQ(ExtractFileName(u"/srv/anexos/1020_3_contrato.pdf"_qs), u"1020_3_contrato.pdf");
    EXPECT_EQ(ExtractFileName(u"suelto.pdf"_qs), u"suelto.pdf");
    // A path that ends in a slash has no file name, so the result is empty.
    EXPECT_EQ(ExtractFileName(u"/srv/anexos/"_qs), u"");
}
