/*
 * Checks the two helpers that take load arguments apart. ReducirFiltro cuts a text into tokens,
 * quoted or separated by spaces, and keeps the first that begins with "and". SepararVersionFecha
 * splits a text into a version and a date at semicolons. Both are driven by tables of input and
 * expected output.
 */
#include "host/SessionArgs.h"

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Nombre becomes part of the test's name, so it must be unique and hold only letters and digits or
// underscores.
struct FiltroCase {
    const char *Nombre;
    QString Entrada;
    QString Esperado;
};

class ReducirFiltroTest : public ::testing::TestWithParam<FiltroCase> {};

TEST_P(ReducirFiltroTest, KeepsTheFirstTokenBeginningWithAnd)
{
    EXPECT_EQ(ReducirFiltro(GetParam().Entrada), GetParam().Esperado) << GetParam().Entrada.toStdString();
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FiltroCase. Without it a failure would list the raw bytes of the struct.
void PrintTo(const FiltroCase &c, std::ostream *os)
{
    *os << c.Nombre;
}

// In X "AND A = 1" "and B = 2" the X is passed over and the first quoted clause wins, without its
// quotes. Unquoted, AND COD_EMPL = 10 breaks at the spaces and leaves just AND. Input made only of
// blanks comes back unchanged, whereas other text with no matching token gives an empty result.
INSTANTIATE_TEST_SUITE_P(
    Filtros, ReducirFiltroTest,
    ::testing::Values(
        FiltroCase{"QuotedClauseKeptWhole", u"\"AND COD_EMPL = 10\""_s, u"AND COD_EMPL = 10"_s},
        FiltroCase{"WordThenTwoQuotedClauses", u"X \"AND A = 1\" \"and B = 2\""_s, u"AND A = 1"_s},
        FiltroCase{"OnlySpacesKeptAsPassed", u"   "_s, u"   "_s},
        FiltroCase{"OnlyControlCharsKeptAsPassed", u"\t \r\n"_s, u"\t \r\n"_s},
        FiltroCase{"EmptyStaysEmpty", QString(), QString()},
        FiltroCase{"NoAndTokenEndsEmpty", u"COD_EMPL = 10"_s, QString()},
        FiltroCase{"UnquotedClauseLeavesTheWord", u"AND COD_EMPL = 10"_s, u"AND"_s},
        FiltroCase{"LongerWordBeginningWithAnd", u"x ANDROMEDA"_s, u"ANDROMEDA"_s},
        FiltroCase{"AnyCase", u"x aNd"_s, u"aNd"_s},
        FiltroCase{"EarliestOfSeveralWins", u"\"and x\" \"AND y\" ANDZ"_s, u"and x"_s},
        FiltroCase{"LeadingBlanksBeforeTheQuote", u"  \"AND A\"  "_s, u"AND A"_s},
        FiltroCase{"InnerSpacesKeptEndsTrimmed", u"\"  AND  A  B  \""_s, u"AND  A  B"_s},
        FiltroCase{"UnclosedQuote", u"\"AND X"_s, u"AND"_s},
        FiltroCase{"EmptyQuotes", u"\"\" \"\""_s, QString()},
        FiltroCase{"TokenRepeatedLater", u"ANDX ANDX"_s, u"ANDX"_s},
        FiltroCase{"TabTrimmedOffAToken", u"\tANDT x"_s, u"ANDT"_s},
        // A quote after other characters ends that token and opens a quoted clause.
        FiltroCase{"QuoteInTheMiddleOpensAClause", u"COD\"AND COD_EMPL = 10\""_s, u"AND COD_EMPL = 10"_s},
        FiltroCase{"QuoteInTheMiddleKeepsTextBeforeApart", u"ANDY\"x\""_s, u"ANDY"_s}),
    [](const ::testing::TestParamInfo<FiltroCase> &info) { return std::string(info.param.Nombre); });

TEST(SepararVersionFechaTest, SplitsAtTheFirstTwoSemicolons)
{
    struct Case {
        QString Entrada, Version, Fecha;
    };
    // Text after a second semicolon is dropped: 2.4.1;01/05/2024;sobra gives 2.4.1 and 01/05/2024.
    // With no semicolon the whole text is the version.
    const Case casos[] = {
        {u"2.4.1;2024-05-01 10:00"_s, u"2.4.1"_s, u"2024-05-01 10:00"_s},
        {u"2.4.1"_s, u"2.4.1"_s, QString()},
        {u"2.4.1;01/05/2024;sobra"_s, u"2.4.1"_s, u"01/05/2024"_s},
        {QString(), QString(), QString()},
        {u";"_s, QString(), QString()},
        {u";01/05/2024"_s, QString(), u"01/05/2024"_s},
        {u";;x"_s, QString(), QString()},
    };
    for (const Case &c : casos) {
        const TVersionFecha partes = SepararVersionFecha(c.Entrada);
        // A null QString equals an empty one, so these checks do not tell the two apart.
        EXPECT_EQ(partes.Version, c.Version) << c.Entrada.toStdString();
        EXPECT_EQ(partes.Fecha, c.Fecha) << c.Entrada.toStdString();
    }
}

} // namespace
