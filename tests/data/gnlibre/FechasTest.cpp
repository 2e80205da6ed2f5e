#include "core/Errors.h"
#include "data/gnlibre/UGnLibre.h"
#include "tests/data/gnlibre/GnLibreTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;
using G = TDtmGnLibre;

TEST(GnLibreFechas, EncodeDateCFoldsMonthsAndMonthEnds)
{
    struct Caso {
        int ano, mes, dia;
        TDateTime esperado;
    };
    // Months are folded into years first and the day is cut to the month's end afterwards. Month
    // 14 of 2020 becomes February 2021, and only then does day 31 become 28. Downwards, month 0 is
    // December of the year before and -3 is September.
    const Caso casos[] = {
        {2021, 2, 31, D(2021, 2, 28)},  {2024, 2, 30, D(2024, 2, 29)},  {2020, 13, 5, D(2021, 1, 5)},
        {2020, 14, 31, D(2021, 2, 28)}, {2020, 0, 15, D(2019, 12, 15)}, {2020, -3, 1, D(2019, 9, 1)},
        {2020, 25, 1, D(2022, 1, 1)},   {2023, 4, 31, D(2023, 4, 30)},  {2023, 11, 31, D(2023, 11, 30)},
        {2023, 3, 31, D(2023, 3, 31)},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(G::EncodeDateC(c.ano, c.mes, c.dia), c.esperado) << c.ano << "-" << c.mes << "-" << c.dia;
}

TEST(GnLibreFechas, EncodeDateCRefusesDatesThatDoNotExist)
{
    // Only days up to 31 are cut to the month's end; 0 and 32 are errors in every month.
    EXPECT_THROW(G::EncodeDateC(2023, 5, 0), EConvertError);
    EXPECT_THROW(G::EncodeDateC(2023, 5, 32), EConvertError);
    // Every fourth year is leap for the suite, so 29 February 1900 is asked for and refused.
    EXPECT_THROW(G::EncodeDateC(1900, 2, 30), EConvertError);
}

TEST(GnLibreFechas, LeapYearsHaveNoCenturyRule)
{
    EXPECT_TRUE(G::EsBisiesto(2024));
    EXPECT_TRUE(G::EsBisiesto(2000));
    // The Gregorian calendar has no 29 February in 1900 or 2100, so the answer differs from
    // TDateTime's own calendar there. The year 2000 is leap under both rules.
    EXPECT_TRUE(G::EsBisiesto(1900));
    EXPECT_TRUE(G::EsBisiesto(2100));
    EXPECT_FALSE(G::EsBisiesto(2023));
}

TEST(GnLibreFechas, MonthAndYearBounds)
{
    // The added 0.75 is 18:00. The bounds below are expected at midnight, so they must drop it.
    const TDateTime conHora = D(2024, 2, 17) + 0.75;
    EXPECT_EQ(G::EneroPrimero(conHora), D(2024, 1, 1));
    EXPECT_EQ(G::DiciembreUltimo(conHora), D(2024, 12, 31));
    EXPECT_EQ(G::PrimerDiaDelMes(conHora), D(2024, 2, 1));
    for (int dia = 1; dia <= 29; ++dia)
        EXPECT_EQ(G::UltimoDiaDelMes(D(2024, 2, dia)), D(2024, 2, 29)) << dia;
    EXPECT_EQ(G::UltimoDiaDelMes(D(2023, 2, 10)), D(2023, 2, 28));
    EXPECT_EQ(G::UltimoDiaDelMes(D(2023, 12, 31)), D(2023, 12, 31));
    EXPECT_EQ(G::UltimoDiaDelMes(D(2023, 4, 30)), D(2023, 4, 30));
    EXPECT_EQ(G::Year(conHora), 2024);
    EXPECT_EQ(G::Month(conHora), 2);
    EXPECT_EQ(G::Day(conHora), 17);
}

TEST(GnLibreFechas, MonthNames)
{
    EXPECT_EQ(G::NombreMes(1, u'C'), u"ENERO"_s);
    EXPECT_EQ(G::NombreMes(9, u'C'), u"SEPTIEMBRE"_s);
    // The kind is case-sensitive: only the capital C gives the full name, while X and the small c
    // both give three letters.
    EXPECT_EQ(G::NombreMes(9, u'X'), u"SEP"_s);
    EXPECT_EQ(G::NombreMes(12, u'c'), u"DIC"_s);
    // A month outside 1 to 12 gives an empty name and raises nothing.
    EXPECT_EQ(G::NombreMes(13, u'C'), QString());
    EXPECT_EQ(G::NombreMes(0, u'A'), QString());
}

TEST(GnLibreFechas, SumaAFechaByUnit)
{
    const TDateTime tarde = D(2024, 1, 31) + 0.5;
    // Adding months cuts the day to the end of the target month, 31 to 29 here, and drops the noon
    // of the start. Adding days, further down, keeps it. Capital and small unit letters are equal.
    EXPECT_EQ(G::SumaAFecha(1, u'm', tarde, false), D(2024, 2, 29));
    EXPECT_EQ(G::SumaAFecha(1, u'M', D(2023, 1, 31), false), D(2023, 2, 28));
    EXPECT_EQ(G::SumaAFecha(-2, u'M', D(2024, 1, 15), false), D(2023, 11, 15));
    EXPECT_EQ(G::SumaAFecha(1, u'A', D(2024, 2, 29), false), D(2025, 2, 28));
    EXPECT_EQ(G::SumaAFecha(2, u'y', D(2024, 2, 29), false), D(2026, 2, 28));
    EXPECT_EQ(G::SumaAFecha(3, u'd', tarde, false), D(2024, 2, 3) + 0.5);
    // Fourteen days after 31 January is 14 February; with the flag set the result is one day
    // later, and the noon is kept.
    EXPECT_EQ(G::SumaAFecha(2, u'S', tarde, true), D(2024, 2, 15) + 0.5);
    // 30 January plus a month is already cut to 29 February. A further day added after the cut
    // would give 1 March, which is not what is expected.
    EXPECT_EQ(G::SumaAFecha(1, u'M', D(2024, 1, 30), true), D(2024, 2, 29));
    try {
        G::SumaAFecha(1, u'X', tarde, false);
        FAIL() << "a unit that does not exist was accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Unidad de Tiempo inválida para la función SumaAFecha"_s);
    }
}

TEST(GnLibreFechas, CommercialAdditionSkipsThe31st)
{
    // Ten days from 25 January is 4 February, but 31 January lies on the way and does not count in
    // commercial mode, so the result moves on to the 5th. Only the capital C selects this mode; A
    // and the small c add plain days.
    EXPECT_EQ(G::SumaAFechaComerc(10, u'D', D(2024, 1, 25), false, u'C'), D(2024, 2, 5));
    EXPECT_EQ(G::SumaAFechaComerc(10, u'D', D(2024, 1, 25), false, u'A'), D(2024, 2, 4));
    EXPECT_EQ(G::SumaAFechaComerc(10, u'D', D(2024, 1, 25), false, u'c'), D(2024, 2, 4));
    EXPECT_EQ(G::SumaAFechaComerc(5, u'd', D(2024, 4, 1), false, u'C'), D(2024, 4, 6));
    // 1 March + 61 is 1 May; 31 March lies in between.
    EXPECT_EQ(G::SumaAFechaComerc(61, u'D', D(2024, 3, 1), false, u'C'), D(2024, 5, 2));
    // The skip applies to days only: a month added commercially gives the same date as SumaAFecha.
    EXPECT_EQ(G::SumaAFechaComerc(1, u'M', D(2024, 1, 31), false, u'C'), D(2024, 2, 29));
    EXPECT_THROW(G::SumaAFechaComerc(1, u'Q', D(2024, 1, 31), false, u'C'), Exception);
}

TEST(GnLibreFechas, SumaATiempoCarriesAndRefusesADayOrMore)
{
    // The base carries a date, but the expected results are bare times, so the date part must be
    // dropped.
    const TDateTime base = D(2024, 3, 5) + TDateTime::EncodeTime(10, 59, 59, 900).Value();
    // 59.900 seconds plus 200 milliseconds carries through seconds, minutes and hours to
    // 11:00:00.100.
    EXPECT_EQ(G::SumaATiempo(200, u'L', base), TDateTime::EncodeTime(11, 0, 0, 100));
    EXPECT_EQ(G::SumaATiempo(1, u's', base), TDateTime::EncodeTime(11, 0, 0, 900));
    // Here M means minutes, whereas SumaAFecha reads it as months.
    EXPECT_EQ(G::SumaATiempo(90, u'M', base), TDateTime::EncodeTime(12, 29, 59, 900));
    EXPECT_EQ(G::SumaATiempo(3, u'h', base), TDateTime::EncodeTime(13, 59, 59, 900));
    // An unknown unit returns the time unchanged, unlike SumaAFecha, which raises.
    EXPECT_EQ(G::SumaATiempo(3, u'Z', base), TDateTime::EncodeTime(10, 59, 59, 900));
    // 10 plus 14 is hour 24, the first value that no longer fits in a day; 23 would be the last to
    // pass.
    EXPECT_THROW(G::SumaATiempo(14, u'H', base), EConvertError);
    EXPECT_THROW(G::SumaATiempo(-11, u'H', base), EConvertError); // the hour wraps below 0
}

TEST(GnLibreFechas, CommercialDayLimits)
{
    struct Caso {
        int ano, mes, dia, comercial, inicial;
    };
    // The last day of a month becomes 30, in February too, so 28 moves in 2023 but not in 2024,
    // where the 29th is the last. The initial variant also cuts 31 to 30 but leaves February's end
    // where it is.
    const Caso casos[] = {
        {2023, 1, 31, 30, 30}, {2023, 4, 30, 30, 30}, {2023, 2, 28, 30, 28},
        {2024, 2, 28, 28, 28}, {2024, 2, 29, 30, 29}, {2023, 1, 15, 15, 15},
    };
    for (const Caso &c : casos) {
        int y = c.ano, m = c.mes, d = c.dia;
        G::ValidarLimFecCalCom(y, m, d);
        EXPECT_EQ(d, c.comercial) << c.ano << "-" << c.mes << "-" << c.dia;
        // The first call has rewritten d in place, so it must be set back before the second
        // variant is tried.
        d = c.dia;
        G::ValidarLimFecCalComInic(y, m, d);
        EXPECT_EQ(d, c.inicial) << c.ano << "-" << c.mes << "-" << c.dia;
    }
}

TEST(GnLibreFechas, DaysBetweenActualAndCommercial)
{
    struct Caso {
        TDateTime ini, fin;
        const char16_t *tipo;
        int entre, consol;
    };
    // Both ends count: 1 to 31 January is 30 plus 1, or 31. Backwards, DiasEntre gives 31 again,
    // while DiasEntreConsol keeps the sign: -30 plus 1 is -29. Times count too: 18:00 on the 1st
    // to 06:00 on the 3rd is 1.5 days, plus 1, cut to 2. Commercially, 28 February to 15 March is
    // 30 plus 15 minus 28 plus 1, or 18. An unknown or empty type gives 0.
    const Caso casos[] = {
        {D(2024, 1, 1), D(2024, 1, 31), u"A", 31, 31},
        {D(2024, 1, 31), D(2024, 1, 1), u"A", 31, -29},
        {D(2024, 1, 1) + 0.75, D(2024, 1, 3) + 0.25, u"Actual", 2, 2},
        {D(2024, 1, 1), D(2024, 1, 31), u"C", 30, 30},
        {D(2024, 1, 31), D(2024, 3, 31), u"C", 61, 61},
        {D(2023, 1, 1), D(2023, 12, 31), u"Comercial", 360, 360},
        {D(2023, 2, 1), D(2023, 2, 28), u"C", 30, 30},
        // A start in February is not moved to day 30.
        {D(2023, 2, 28), D(2023, 3, 15), u"C", 18, 18},
        // Last of February to the day before the last: a whole commercial year; the
        // consolidated count keeps the start on the 28th.
        {D(2023, 2, 28), D(2024, 2, 28), u"C", 360, 362},
        {D(2024, 1, 1), D(2024, 1, 31), u"X", 0, 0},
        {D(2024, 1, 1), D(2024, 1, 31), u"", 0, 0},
    };
    for (const Caso &c : casos) {
        const QString tipo = QString::fromUtf16(c.tipo);
        EXPECT_EQ(G::DiasEntre(c.ini, c.fin, tipo), c.entre) << tipo.toStdString() << " " << c.ini.Value();
        EXPECT_EQ(G::DiasEntreConsol(c.ini, c.fin, tipo), c.consol)
            << tipo.toStdString() << " " << c.ini.Value();
    }
}

TEST(GnLibreFechas, ServerDateFormatComesFromTheSettingsFile)
{
    QTemporaryDir raiz;
    ASSERT_TRUE(raiz.isValid());
    qputenv("ZELNOR_HOME", raiz.path().toLocal8Bit());
    try {
        G::FechaServidor(D(2024, 3, 5));
        ADD_FAILURE() << "a missing format was accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"No se ha configurado un formato para fecha de servidor"_s);
    }
    ASSERT_TRUE(QDir(raiz.path()).mkpath(u"Version"_s));
    QFile textos(raiz.filePath(u"Version/Textos.ini"_s));
    ASSERT_TRUE(textos.open(QIODevice::WriteOnly));
    textos.write("[FormatoFechaServidor]\r\nFormato=yyyy-mm-dd\r\n");
    textos.close();
    EXPECT_EQ(G::FechaServidor(D(2024, 3, 5)), u"2024-03-05"_s);
    // A pattern with commas or quotes is used as written.
    for (const auto &[escrito, esperado] :
         {std::pair{"dd,mm,yyyy", u"05,03,2024"_s}, std::pair{"yyyy, mm, dd", u"2024, 03, 05"_s}}) {
        ASSERT_TRUE(textos.open(QIODevice::WriteOnly | QIODevice::Truncate));
        textos.write(QByteArray("[FormatoFechaServidor]\r\nFormato=") + escrito + "\r\n");
        textos.close();
        EXPECT_EQ(G::FechaServidor(D(2024, 3, 5)), esperado) << escrito;
    }
    qunsetenv("ZELNOR_HOME");
    EXPECT_EQ(G::FormatearFecha(D(2024, 3, 5), u"DD/MM/YYYY"_s), u"05/03/2024"_s);
}

} // namespace
} // namespace kferrox
