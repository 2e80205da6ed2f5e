#include "components/qbe/AsignarSQL.h"
#include "tests/components/qbe/QbePrint.h"

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

// One row composed alone, with the prefix T. and the placeholder dd/mm/yyyy.
QString Una(const QString &tipo, const QString &texto, int clausWhere = 0)
{
    // One entry for the one row, since its text is stored back by position.
    QList<TArCampos> campos(1);
    TComposicionQbe opciones;
    opciones.ClausWhere = clausWhere;
    opciones.Tabla = u"T."_s;
    opciones.Marcador = u"dd/mm/yyyy"_s;
    const QString campo = tipo == u"D" ? u"FEC_INGR"_s : u"NOM_EMPL"_s;
    return AsignarSQL({{texto, tipo, campo}}, campos, opciones);
}

TEST(AsignarSql, OneConditionPerTypeAndText)
{
    const struct {
        const char16_t *Tipo;
        const char16_t *Texto;
        const char16_t *Esperado; // empty: the row is dropped
    } casos[] = {
        {u"I", u"3", u" and (T.NOM_EMPL=3)"},
        {u"I", u" > 5 ", u" and (T.NOM_EMPL > 5)"},
        {u"I", u"between 1 and 9", u" and (T.NOM_EMPL between 1 and 9)"},
        {u"S", u"juan", u" and (UPPER(T.NOM_EMPL) like UPPER('juan'))"},
        {u"S", u"= 'JUAN'", u" and (T.NOM_EMPL = 'JUAN')"},
        {u"S", u"in ('A','B')", u" and (T.NOM_EMPL in ('A','B'))"},
        {u"S", u"<> 'X'", u" and (T.NOM_EMPL <> 'X')"},
        {u"S", u"> 'B'", u" and (UPPER(T.NOM_EMPL) like UPPER('> ''B'''))"},
        {u"S", u"is null", u" and (UPPER(T.NOM_EMPL) like UPPER('is null'))"},
        {u"S", u"IS NULL", u" and (UPPER(T.NOM_EMPL) IS NULL)"},
        {u"S", u"Ines", u" and (UPPER(T.NOM_EMPL) like UPPER('Ines'))"},
        {u"S", u"= ''", u""},
        {u"S", u"''", u""},
        {u"S", u"<>''", u""},
        {u"S", u"D'Angelo", u" and (UPPER(T.NOM_EMPL) like UPPER('D''Angelo'))"},
        {u"S", u"= 'O''BRIEN'", u" and (T.NOM_EMPL = 'O''BRIEN')"},
        {u"S", u"in ('O''BRIEN', 'D''ANGELO')", u" and (T.NOM_EMPL in ('O''BRIEN', 'D''ANGELO'))"},
        {u"D", u"dd/mm/yyyy", u""},
        {u"D", u"yyyy/mmm/dd", u""},
        {u"D", u"2020/mar/05", u" and (T.FEC_INGR = '2020/mar/05')"},
        {u"D", u"2020/may/05", u" and (T.FEC_INGR = '2020/may/05')"},
        {u"D", u"> '2020/dic/05'", u" and (T.FEC_INGR > '2020/dic/05')"},
        {u"D", u"01/02/2020", u" and (T.FEC_INGR = '01/02/2020')"},
        {u"D", u"> '01/02/2020'", u" and (T.FEC_INGR > '01/02/2020')"},
        {u"M", u"%nota%", u" and (T.NOM_EMPL like '%nota%')"},
        {u"M", u"IS NOT NULL", u" and (T.NOM_EMPL IS NOT NULL)"},
        {u"M", u"IN ('a')", u""},
        {u"I", u"EXPR( A.X > A.Y )", u" and ( A.X > A.Y )"},
        {u"S", u"expr (T.NOM_EMPL || T.APE_EMPL = 'AB')", u" and (T.NOM_EMPL || T.APE_EMPL = 'AB')"},
        {u"I", u"EXPR( (SELECT 1) )", u""},
        {u"S", u"expr(1); DROP TABLE X", u""},
        {u"I", u"   ", u""},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(QString::fromUtf16(caso.Texto).toStdString());
        EXPECT_EQ(Una(QString::fromUtf16(caso.Tipo), QString::fromUtf16(caso.Texto)),
                  QString::fromUtf16(caso.Esperado));
    }
}

TEST(AsignarSql, ConnectivesPrefixAndOrdering)
{
    // The empty second row leaves no condition and no stray and. The last column brings its own
    // qualifier, so it stays E.NRO_CONT and does not get T. in front.
    const QList<TFilaQbe> filas{{u"3"_s, u"I"_s, u"COD_EMPL"_s},
                                {u""_s, u"S"_s, u"APE_EMPL"_s},
                                {u"juan"_s, u"S"_s, u"NOM_EMPL"_s},
                                {u"> 2"_s, u"I"_s, u"E.NRO_CONT"_s}};
    QList<TArCampos> campos(4);
    TComposicionQbe opciones;
    opciones.Tabla = u"T."_s;
    // Each entry is a column, " - " and a direction. The separator becomes a blank and the prefix
    // is added: "COD_EMPL - DESC" gives T.COD_EMPL DESC.
    opciones.Orden = {u"COD_EMPL - DESC"_s, u"NOM_EMPL - ASC"_s};
    EXPECT_EQ(AsignarSQL(filas, campos, opciones),
              u" and (T.COD_EMPL=3) and (UPPER(T.NOM_EMPL) like UPPER('juan')) and (E.NRO_CONT > 2)"
              u" order by T.COD_EMPL DESC,T.NOM_EMPL ASC"_s);
    EXPECT_EQ(campos.at(0).lStValoCampo, u"3"_s);
    EXPECT_EQ(campos.at(2).lStValoCampo, u"juan"_s);

    // With 1 the first condition opens with where instead of and; the later ones keep their and.
    opciones.ClausWhere = 1;
    opciones.Orden.clear();
    EXPECT_TRUE(AsignarSQL(filas, campos, opciones).startsWith(u" where  (T.COD_EMPL=3) and (UPPER"_s));

    // The prefix: a qualifier without its dot gets one, a lone dot or blank none.
    for (const auto &[tabla, esperado] : {std::pair{u"T"_s, u"T.COD_EMPL"_s},
                                          std::pair{u"."_s, u"COD_EMPL"_s}, std::pair{u" "_s, u"COD_EMPL"_s}})
        EXPECT_EQ(ColumnaQbe(tabla, u"COD_EMPL"_s), esperado);
}

TEST(AsignarSql, DroppedRowsStillRememberTheirText)
{
    QList<TArCampos> campos(2);
    TComposicionQbe opciones;
    opciones.Marcador = u"dd/mm/yyyy"_s;
    // Neither row gives a condition, the second because the placeholder is recognised in upper
    // case too. Their texts are stored all the same, exactly as typed.
    EXPECT_EQ(AsignarSQL({{u"EXPR(DELETE)"_s, u"I"_s, u"A"_s}, {u"DD/MM/YYYY"_s, u"D"_s, u"B"_s}}, campos,
                         opciones),
              QString());
    EXPECT_EQ(campos.at(0).lStValoCampo, u"EXPR(DELETE)"_s);
    EXPECT_EQ(campos.at(1).lStValoCampo, u"DD/MM/YYYY"_s);
}

} // namespace
} // namespace kferrox
