/*
 * Checks the rounding, number formatting, type tests and range intersection used by the library
 * module. The methods are called without an instance and share no state, so the tests can run in
 * any order. Rounding cases sit in tables with the expected value beside the input, compared as
 * doubles within a few units of the last place.
 */
#include "core/Errors.h"
#include "data/gnlibre/UGnLibre.h"
#include "tests/data/gnlibre/GnLibreTestUtil.h"

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;
using G = TDtmGnLibre;

TEST(GnLibreNumeros, RedondearFloatRoundsHalvesUpAndTruncatesNegatives)
{
    struct Caso {
        double numero;
        int potencia;
        double esperado;
    };
    // The second value is the power of ten to round to: -2 keeps two decimals and 2 rounds to
    // hundreds, so 1250 gives 1300. Positive halves go up, but negative numbers are cut towards
    // zero, so -2.7 gives -2 and not -3.
    const Caso casos[] = {
        {2.5, 0, 3},
        {2.4999, 0, 2},
        {2.7, 0, 3},
        {-2.7, 0, -2},
        {-2.5, 0, -2},
        {1234.5678, -2, 1234.57},
        {1234.565, -2, 1234.57},
        {1234.564, -2, 1234.56},
        {1250, 2, 1300},
        {1249, 2, 1200},
        {0.0, 0, 0},
    };
    for (const Caso &c : casos)
        EXPECT_DOUBLE_EQ(G::RedondearFloat(c.numero, c.potencia), c.esperado)
            << c.numero << " 10^" << c.potencia;
}

TEST(GnLibreNumeros, RedondearValorByStepAndKind)
{
    using enum TTipoRedondeo;
    struct Caso {
        double numero;
        int paso;
        TTipoRedondeo tipo;
        double esperado;
    };
    // Negative numbers come back unchanged whatever the kind. Rounding up leaves an exact multiple
    // alone, so 1200 stays 1200, while 7 with step 5 gives 10.
    const Caso casos[] = {
        {1234, 100, trNormal, 1200},   {1234, 100, trPorArriba, 1300},   {1234, 100, trPorAbajo, 1200},
        {1250, 100, trNormal, 1300},   {1249, 100, trNormal, 1200},      {1200, 100, trPorArriba, 1200},
        {-1250, 100, trNormal, -1250}, {-1234, 100, trPorArriba, -1234}, {7, 5, trPorArriba, 10},
        {12.5, 1, trNormal, 13},
    };
    for (const Caso &c : casos)
        EXPECT_DOUBLE_EQ(G::RedondearValor(c.numero, c.paso, c.tipo), c.esperado)
            << c.numero << " step " << c.paso << " kind " << int(c.tipo);
}

TEST(GnLibreNumeros, RedondearVenezLooksAtTheFourthDecimal)
{
    // The fourth decimal can carry into the third before the second is decided: 1.2349 becomes
    // 1.235 and then 1.24, where plain rounding to two decimals would give 1.23. With 1.2344
    // nothing carries and 1.23 remains.
    const std::pair<double, double> casos[] = {
        {1.2349, 1.24}, {1.2344, 1.23}, {1.2355, 1.24}, {1.235, 1.24},
        {1.234, 1.23},  {2.0, 2.0},     {0.005, 0.01},  {10.9951, 11.0},
    };
    for (const auto &[numero, esperado] : casos)
        EXPECT_DOUBLE_EQ(G::RedondearVenez(numero), esperado) << numero;
}

TEST(GnLibreNumeros, FormatsNumbers)
{
    EXPECT_EQ(G::FormatearNumero(1234.05, u","_s, 2), u"1234,05"_s);
    // With an empty separator the whole part and the decimals run together: 1234 and 500.
    EXPECT_EQ(G::FormatearNumero(1234.5, QString(), 3), u"1234500"_s);
    EXPECT_EQ(G::FormatearNumero(7, u"."_s, 2), u"7.00"_s);
    // A fraction that rounds up to a whole carries into the whole part.
    EXPECT_EQ(G::FormatearNumero(1.999, u","_s, 2), u"2,00"_s);
    // The separator is written even when no decimals are asked for.
    EXPECT_EQ(G::FormatearNumero(1234.6, u","_s, 0), u"1235,"_s);
    EXPECT_EQ(G::FormatearNumero(-3.25, u","_s, 2), u"-3,25"_s);

    EXPECT_EQ(G::FormatFloatDef(u"00#"_s, Variant(7), 1), u"007"_s);
    // Text that is no number and null both fall back to the default, which is then formatted like
    // any other value: 9.6 without decimals is 10.
    EXPECT_EQ(G::FormatFloatDef(u"0"_s, Variant(u"abc"_s), 9.6), u"10"_s);
    EXPECT_EQ(G::FormatFloatDef(u"0"_s, Variant::Null(), 3), u"3"_s);
    EXPECT_DOUBLE_EQ(G::FormatearFloat(u"0.00"_s, 2.345678), 2.35);
    // The formatted text is converted back to a number, and the thousands separators this format
    // writes cannot be read back.
    EXPECT_THROW(G::FormatearFloat(u"#,##0"_s, 1234567), EConvertError);
    EXPECT_EQ(G::FStFormatearFlotante(2.5), u"2.5"_s);
    EXPECT_EQ(G::FStFormatearFlotante(100), u"100"_s);
    EXPECT_EQ(G::FStFormatearFlotante(1e20), u"1E20"_s);
}

TEST(GnLibreNumeros, TypeTests)
{
    EXPECT_TRUE(G::EsNumero(Variant(12)));
    // Blanks around the digits are allowed, but null does not count as a number.
    EXPECT_TRUE(G::EsNumero(Variant(u" 12.5 "_s)));
    EXPECT_FALSE(G::EsNumero(Variant(u"doce"_s)));
    EXPECT_FALSE(G::EsNumero(Variant::Null()));
    EXPECT_TRUE(G::EsFecha(Variant(D(2024, 3, 5))));
    EXPECT_TRUE(G::EsFecha(Variant(u"05/03/2024"_s)));
    EXPECT_FALSE(G::EsFecha(Variant(u"mañana"_s)));
}

TEST(GnLibreNumeros, RangeIntersection)
{
    TArrayVar r = G::IntersecRangNum(Variant(1), Variant(10), Variant(5), Variant(20));
    EXPECT_EQ(r[0].ToInt(), 5);
    EXPECT_EQ(r[1].ToInt(), 10);
    // Ranges that do not meet give null at both ends, so a caller must test for null before using
    // them.
    r = G::IntersecRangNum(Variant(1), Variant(4), Variant(5), Variant(20));
    EXPECT_TRUE(r[0].IsNull());
    EXPECT_TRUE(r[1].IsNull());
    // Dates work like numbers: the later start and the earlier end are kept.
    r = G::IntersecRangNum(Variant(D(2024, 1, 1)), Variant(D(2024, 6, 30)), Variant(D(2024, 3, 1)),
                           Variant(D(2024, 12, 31)));
    EXPECT_EQ(r[0].ToDateTime(), D(2024, 3, 1));
    EXPECT_EQ(r[1].ToDateTime(), D(2024, 6, 30));
    // The ends belong to the range, so a single shared point is an intersection and not an empty
    // result.
    r = G::IntersecRangNum(Variant(3), Variant(3), Variant(3), Variant(3));
    EXPECT_EQ(r[0].ToInt(), 3);
    EXPECT_EQ(r[1].ToInt(), 3);
}

} // namespace
} // namespace kferrox
