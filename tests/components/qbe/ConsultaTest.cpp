/*
 * Checks how the final statement is put together from a base query, a company code, the extra
 * filters and the tail composed from the dialog. ComponerKquery handles the plain case by adding
 * the company condition and the tail to the base text. ComponerKqueryJoin rebuilds the statement
 * when contract or personal filters may bring in further tables. Both rely on an analysis made
 * from the same base text, so AnalizarSQL runs first. The expected texts are compared exactly,
 * blanks included.
 */
#include "components/qbe/QbeConsulta.h"
#include "tests/components/qbe/QbePrint.h"

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

// Tag tells whether the base text already has a WHERE: with 0 the company condition opens one,
// with another value it continues with AND. An Empresa that is empty or 0 adds no condition.
struct CasoKquery {
    const char16_t *Base;
    const char16_t *Empresa;
    int Tag;
    const char16_t *Cola;
    const char16_t *Esperado;
};

TEST(Kquery, BaseTextCompanyConditionAndTail)
{
    // The company column is qualified when there is an alias: BI_EMPDO D gives D.COD_EMPR, and
    // BI_EMPDO alone gives COD_EMPR. Outer blanks of the base text and of the company code are
    // trimmed, so " 2 " becomes 2. The tail is appended as it is, which is why it must bring the
    // right and or where.
    const CasoKquery casos[] = {
        {u"SELECT * FROM BI_EMPDO", u"5", 0, u" and (BI_EMPDO.COD_EMPL=3)",
         u"SELECT * FROM BI_EMPDO WHERE COD_EMPR = 5 and (BI_EMPDO.COD_EMPL=3)"},
        {u"SELECT * FROM BI_EMPDO", u"", 0, u" where  (BI_EMPDO.COD_EMPL=3)",
         u"SELECT * FROM BI_EMPDO where  (BI_EMPDO.COD_EMPL=3)"},
        {u"SELECT * FROM BI_EMPDO", u"0", 0, u" WHERE 1=0", u"SELECT * FROM BI_EMPDO WHERE 1=0"},
        {u"  SELECT * FROM BI_EMPDO D  ", u"5", 0, u" And  1=0",
         u"SELECT * FROM BI_EMPDO D WHERE D.COD_EMPR = 5 And  1=0"},
        {u"select * from bi_empdo d where d.cod_docu = 0", u" 2 ", 1, u"",
         u"select * from bi_empdo d where d.cod_docu = 0 AND D.COD_EMPR = 2"},
        {u"SELECT * FROM BI_EMPLE WHERE COD_EMPL > 0", u"1", 7, u" AND 1=0",
         u"SELECT * FROM BI_EMPLE WHERE COD_EMPL > 0 AND COD_EMPR = 1 AND 1=0"},
    };
    for (const CasoKquery &caso : casos) {
        SCOPED_TRACE(QString::fromUtf16(caso.Base).toStdString());
        TAnalisisSQL a;
        AnalizarSQL(QString::fromUtf16(caso.Base), a);
        EXPECT_EQ(ComponerKquery(QString::fromUtf16(caso.Base), a, QString::fromUtf16(caso.Empresa), caso.Tag,
                                 QString::fromUtf16(caso.Cola)),
                  QString::fromUtf16(caso.Esperado));
    }
}

TEST(Kquery, FilterConditionsByColumn)
{
    // The column decides the form here, as no type letter is passed. Names and COD_CARG are
    // compared as upper case patterns with quotes doubled, COD_CCOS as a number and dates as
    // quoted text. A value that starts with an operator or IN follows the column after a blank,
    // without an added equals sign.
    const struct {
        const char16_t *Columna;
        const char16_t *Valor;
        const char16_t *Esperado;
    } casos[] = {
        {u"COD_CARG", u"gerente", u"(UPPER(NM_CONTR.COD_CARG) LIKE UPPER('gerente'))"},
        {u"NOM_EMPL", u"O'Neil%", u"(UPPER(NM_CONTR.NOM_EMPL) LIKE UPPER('O''Neil%'))"},
        {u"COD_CCOS", u"IN (1,2)", u"(NM_CONTR.COD_CCOS IN (1,2))"},
        {u"COD_CCOS", u"12", u"(NM_CONTR.COD_CCOS=12)"},
        {u"FEC_INGR", u"01/02/2020", u"(NM_CONTR.FEC_INGR='01/02/2020')"},
        {u"FEC_INGR", u"> '01/02/2020'", u"(NM_CONTR.FEC_INGR > '01/02/2020')"},
        {u"FEC_NACI", u"15/07/1990", u"(NM_CONTR.FEC_NACI='15/07/1990')"},
    };
    for (const auto &caso : casos)
        EXPECT_EQ(
            CondicionFiltro(u"NM_CONTR"_s, QString::fromUtf16(caso.Columna), QString::fromUtf16(caso.Valor)),
            QString::fromUtf16(caso.Esperado));
}

TEST(Kquery, IndicatorLettersInTheirOrder)
{
    // The result follows a fixed order and not the order of the letters given, so IA and AI mean
    // the same list. Unknown characters are left out, and when none remains the result is empty
    // instead of an empty pair of parentheses.
    EXPECT_EQ(ListaIndicador(u"IA"_s), u"('A','I')"_s);
    EXPECT_EQ(ListaIndicador(u"BJPIA"_s), u"('A','I','P','J','B')"_s);
    EXPECT_EQ(ListaIndicador(u"X'"_s), QString());
}

// Keeps Base and Analisis in step by deriving one from the other. The tag is not derived: the
// caller passes 1 when the base has a WHERE.
TConsultaJoin Consulta(const QString &base, const QString &empresa, int tag)
{
    TConsultaJoin c;
    c.Base = base;
    AnalizarSQL(base, c.Analisis);
    c.CodEmpr = empresa;
    c.Tag = tag;
    return c;
}

TEST(KqueryJoin, StatementsByShape)
{
    // Contract filter and indicator, no NRO_CONT among the fields: an inner statement of the
    // employees, an outer one of the rows.
    TConsultaJoin c = Consulta(u"SELECT * FROM BI_EMPDO D"_s, u"1"_s, 0);
    c.Filtros.FBoFiltroAdicionalContr = true;
    // The position selects the column: 1 is COD_CCOS in the contract table.
    c.Filtros.Contrato[1] = u"IN (10,20)"_s;
    c.Filtros.FStValorIndicador = u"A"_s;
    // The company condition stands in both statements, but the dialog's condition only in the
    // outer one, because it speaks about the rows and not about which employees qualify.
    EXPECT_EQ(
        ComponerKqueryJoin(c, u" and (D.COD_DOCU=3)"_s),
        u"SELECT D.* FROM BI_EMPDO D WHERE D.COD_EMPR = 1 AND D.COD_EMPL IN (SELECT DISTINCT D.COD_EMPL "
        u"FROM BI_EMPDO D, NM_CONTR WHERE D.COD_EMPR = 1 AND D.COD_EMPR = NM_CONTR.COD_EMPR AND "
        u"D.COD_EMPL = NM_CONTR.COD_EMPL AND (NM_CONTR.COD_CCOS IN (10,20)) AND NM_CONTR.IND_ACTI in ('A')) "
        u" and (D.COD_DOCU=3)"_s);

    // With NRO_CONT one statement; the base WHERE stays, its ORDER BY goes; the dialog's
    // leading where continues the clause with and.
    c = Consulta(u"SELECT * FROM BI_EMPDO where COD_DOCU > 0 order by COD_EMPL"_s, u""_s, 1);
    c.HayNroCont = true;
    // The column is there but the company code is empty, so the statement has neither a COD_EMPR
    // condition nor a COD_EMPR join.
    c.DatasetConCodEmpr = true;
    c.Filtros.FBoFiltroAdicionalEmple = true;
    c.Filtros.Personal[0] = u"ana%"_s;
    EXPECT_EQ(ComponerKqueryJoin(c, u" where  (BI_EMPDO.COD_EMPL=3)"_s),
              u"SELECT BI_EMPDO.* FROM BI_EMPDO, BI_EMPLE WHERE COD_DOCU > 0 AND BI_EMPDO.COD_EMPL = "
              u"BI_EMPLE.COD_EMPL "
              u"AND (UPPER(BI_EMPLE.NOM_EMPL) LIKE UPPER('ana%'))  and  (BI_EMPDO.COD_EMPL=3)"_s);

    // The company joins the personal data only when the dataset has the column.
    c = Consulta(u"SELECT * FROM NM_CONTR N"_s, u"2"_s, 0);
    c.HayNroCont = true;
    c.DatasetConCodEmpr = true;
    c.Filtros.FBoFiltroAdicionalEmple = true;
    // Position 4 is SEX_EMPL. The alias N qualifies the main table's side of the join.
    c.Filtros.Personal[4] = u"F"_s;
    EXPECT_EQ(
        ComponerKqueryJoin(c, QString()),
        u"SELECT N.* FROM NM_CONTR N, BI_EMPLE WHERE N.COD_EMPR = 2 AND N.COD_EMPR = BI_EMPLE.COD_EMPR AND "
        u"N.COD_EMPL = BI_EMPLE.COD_EMPL AND (UPPER(BI_EMPLE.SEX_EMPL) LIKE UPPER('F')) "_s);
}

TEST(KqueryJoin, FiltersOffOrEmptyAddNoGroup)
{
    // A group needs both its flag and at least one value. Here the contract group has a value
    // without the flag and the personal group the flag without a value, so no table is joined.
    // With no WHERE opened before it, the tail keeps its own where.
    TConsultaJoin c = Consulta(u"SELECT * FROM BI_EMPDO"_s, u""_s, 0);
    c.HayNroCont = true;
    c.Filtros.Contrato[0] = u"gerente"_s; // kept, but the contract filters are not in force
    c.Filtros.FBoFiltroAdicionalEmple = true;
    EXPECT_EQ(
        ComponerKqueryJoin(c, u" where  (BI_EMPDO.COD_DOCU=1) order by BI_EMPDO.COD_EMPL ASC"_s),
        u"SELECT BI_EMPDO.* FROM BI_EMPDO  where  (BI_EMPDO.COD_DOCU=1) order by BI_EMPDO.COD_EMPL ASC"_s);
}

} // namespace
} // namespace kferrox
