/*
 * Runs the text helpers of TDtmGnLibre over tables of inputs, its two query helpers over real
 * SQLite rows, and its dataset lookup on an instance. The text helpers are static and need no
 * database. The query tests share a fixture with an open in-memory table, so they check both the
 * SQL lines a helper leaves behind and the rows that come back. The lookup test replaces the
 * instance's ComponentesAplicacion function to decide which owners are searched.
 */
#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/SDatabase.h"
#include "data/dataset/SQuery.h"
#include "data/gnlibre/UGnLibre.h"
#include "tests/data/gnlibre/GnLibreTestUtil.h"
#include "tests/support/ScriptedUi.h"

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;
using G = TDtmGnLibre;

TEST(GnLibreTextos, CorregirLongitudPadsAndCuts)
{
    struct Caso {
        int largo;
        const char16_t *texto;
        char16_t truncar, relleno, justificar;
        const char16_t *esperado;
    };
    // The letters name a side: 'D' is the right and 'I' the left. Cutting "12345" to 2 gives "12"
    // with truncar 'D' and "45" with 'I'; padding "12" to 5 gives "00012" when justified 'D' and
    // "12000" when 'I'. A letter matters only when it is used: a text of the exact length passes
    // with 'X' in both, while a needed letter that is unknown, or lower case as in 'd', gives an
    // empty result.
    const Caso casos[] = {
        {5, u"12", u'D', u'0', u'D', u"00012"},    {5, u"12", u'D', u'0', u'I', u"12000"},
        {2, u"12345", u'I', u'0', u'D', u"45"},    {2, u"12345", u'D', u'0', u'D', u"12"},
        {5, u"12345", u'X', u'0', u'X', u"12345"}, {2, u"12345", u'X', u'0', u'D', u""},
        {5, u"12", u'D', u' ', u'X', u""},         {4, u"ab", u'D', u' ', u'I', u"ab  "},
        {3, u"", u'D', u'*', u'D', u"***"},        {2, u"12345", u'd', u'0', u'D', u""},
        {0, u"12", u'D', u'0', u'D', u""},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(G::CorregirLongitud(c.largo, QString::fromUtf16(c.texto), QChar(c.truncar),
                                      QChar(c.relleno), QChar(c.justificar)),
                  QString::fromUtf16(c.esperado))
            << c.largo << " " << QString::fromUtf16(c.texto).toStdString();
}

TEST(GnLibreTextos, SepararPalabrasCutsAtSpacesOnly)
{
    // Runs of spaces count as one separator and leave no empty words, but a tab is an ordinary
    // character, so "dos\ttres" stays one word.
    EXPECT_EQ(G::SepararPalabras(u"  uno  dos\ttres   cuatro "_s),
              (QStringList{u"uno"_s, u"dos\ttres"_s, u"cuatro"_s}));
    EXPECT_TRUE(G::SepararPalabras(u"    "_s).isEmpty());
    EXPECT_EQ(G::SepararPalabras(u"sola"_s), QStringList{u"sola"_s});
}

TEST(GnLibreTextos, SentenciaWhereCutsTheClause)
{
    struct Caso {
        const char16_t *comando, *esperado;
    };
    // The clause runs from WHERE up to ORDER BY, or up to GROUP BY when there is no ORDER BY; with
    // both, the GROUP BY stays in the result. Keywords match in either case and the text keeps its
    // own. One character is dropped before the closing keyword, so in the case with line breaks
    // the \n goes and the \r stays.
    const Caso casos[] = {
        {u"SELECT * FROM T WHERE A = 1 ORDER BY B", u"WHERE A = 1"},
        {u"SELECT * FROM T WHERE A = 1", u"WHERE A = 1"},
        {u"select * from t where a = 1 group by b", u"where a = 1"},
        {u"SELECT A FROM T WHERE A = 1 GROUP BY A ORDER BY A", u"WHERE A = 1 GROUP BY A"},
        {u"SELECT * FROM T ORDER BY B", u""},
        {u"SELECT * FROM T\r\nWHERE A = 1\r\nORDER BY B\r\n", u"WHERE A = 1\r"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(G::SentenciaWhere(QString::fromUtf16(c.comando)), QString::fromUtf16(c.esperado))
            << QString::fromUtf16(c.comando).toStdString();
    // The overload for a dataset works from its command text, so the dataset needs neither a
    // connection nor to be open.
    SClientDataSet remoto;
    remoto.SetCommandText(u"SELECT * FROM GN_EMPRE WHERE COD_EMPR = :COD ORDER BY NOM_EMPR"_s);
    EXPECT_EQ(G::SentenciaWhere(remoto), u"WHERE COD_EMPR = :COD"_s);
}

TEST(GnLibreTextos, NumeroColumnaFindsTheFirstColumnOfAField)
{
    const QStringList columnas{u"COD_EMPL"_s, u"NOM_EMPL"_s, u"COD_EMPL"_s};
    EXPECT_EQ(G::NumeroColumna(columnas, u"NOM_EMPL"_s), 1);
    EXPECT_EQ(G::NumeroColumna(columnas, u"COD_EMPL"_s), 0);
    // Names are compared with their case, and a missing one raises instead of returning an index
    // such as -1.
    EXPECT_THROW(G::NumeroColumna(columnas, u"cod_empl"_s), EConvertError);
}

// A local query over an in-memory SQLite table of three rows.
class GnLibreConsultaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDb.SetDriverName(u"SQLite"_s);
        FDb.SetDatabaseName(u":memory:"_s);
        FDb.Open();
        // The database lives in the connection, so each test starts from these three rows. NOM
        // runs in another order than COD, which lets a test tell the two sort orders apart by the
        // first row.
        FDb.ExecSQL(u"CREATE TABLE T (COD SMALLINT, NOM VARCHAR(10))"_s);
        FDb.ExecSQL(u"INSERT INTO T VALUES (1, 'b'), (2, 'a'), (3, 'c')"_s);
        FQry.SetName(u"QryT"_s);
        FQry.SetConnection(&FDb);
    }
    SDatabase FDb;
    // Declared after FDb, so the query is destroyed while its connection still exists.
    SQuery FQry;
};

TEST_F(GnLibreConsultaTest, VerOrdenReplacesTheOrder)
{
    FQry.SQL().SetText(u"SELECT COD, NOM FROM T\r\nORDER BY COD"_s);
    G::VerOrden(FQry, u"NOM DESC"_s);
    // By NOM descending the rows are c, b, a, so the first one is COD 3.
    EXPECT_EQ(FQry.FieldByName(u"COD"_s).AsInteger(), 3);
    ASSERT_EQ(FQry.SQL().Count(), 2);
    EXPECT_EQ(FQry.SQL().Strings(1), u" ORDER BY NOM DESC"_s);
    // A blank order removes the ORDER BY line, and the query is still opened again.
    G::VerOrden(FQry, u"  "_s);
    EXPECT_EQ(FQry.SQL().Count(), 1);
    EXPECT_TRUE(FQry.Active());
}

TEST_F(GnLibreConsultaTest, ReConsultarOpensOnlyWhenAValueChanges)
{
    FQry.SQL().SetText(u"SELECT COD, NOM FROM T WHERE COD >= :PSM_COD ORDER BY COD"_s);
    G::ReConsultar(FQry, {Variant(2)});
    ASSERT_TRUE(FQry.Active());
    EXPECT_EQ(FQry.RecordCount(), 2);
    // Moves off the first row, so that the return to it after the next call can be seen.
    FQry.Last();
    // Same value: not re-opened, yet back on the first row.
    FDb.ExecSQL(u"INSERT INTO T VALUES (4, 'd')"_s);
    G::ReConsultar(FQry, {Variant(2)});
    // Rows 2, 3 and 4 now match, so a count of 2 proves that the old result was kept.
    EXPECT_EQ(FQry.RecordCount(), 2);
    EXPECT_EQ(FQry.FieldByName(u"COD"_s).AsInteger(), 2);
    // The third argument forces the query to open again although the value is the same, and row 4
    // appears.
    G::ReConsultar(FQry, {Variant(2)}, true);
    EXPECT_EQ(FQry.RecordCount(), 3);
    // A value of another type is accepted for the parameter: "3" selects rows 3 and 4.
    G::ReConsultar(FQry, {Variant(u"3"_s)});
    EXPECT_EQ(FQry.RecordCount(), 2);
}

TEST_F(GnLibreConsultaTest, ReConsultarNamesAParameterLeftUnassigned)
{
    FQry.SQL().SetText(u"SELECT COD FROM T WHERE COD >= :PSM_COD AND NOM <> :PST_NOM"_s);
    try {
        // The message counts parameters from 1, so the null in the second place is reported as
        // number 2, together with the query's name. The check comes before opening, which leaves
        // the query closed.
        G::ReConsultar(FQry, {Variant(1), Variant::Null()});
        FAIL() << "an unassigned parameter was accepted";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), u"No se ha asignado el parámetro 2 de la consulta QryT"_s);
    }
    EXPECT_FALSE(FQry.Active());
}

TEST(GnLibreBuscarDataset, FindsTheDatasetOfTheNamedOwner)
{
    TSessionContext sesion;
    test::ScriptedUi ui;
    TDtmGnLibre modulo(nullptr, sesion, ui);
    // Two owners share the name Frm_Uno. The lookup goes by the owner's name and then the
    // dataset's, so a dataset of the copy leads to the one of the original, the listed owner. The
    // datasets are declared after their owners and so are destroyed before them.
    QObject original, copia, otro;
    original.setObjectName(u"Frm_Uno"_s);
    copia.setObjectName(u"Frm_Uno"_s);
    otro.setObjectName(u"FrmDos"_s);
    SClientDataSet enOriginal(&original), enCopia(&copia), enOtro(&otro), huerfano;
    for (SClientDataSet *ds : {&enOriginal, &enCopia, &enOtro, &huerfano})
        ds->SetName(u"CdsX"_s);
    modulo.ComponentesAplicacion = [&] { return QObjectList{&otro, &original}; };
    EXPECT_EQ(modulo.BuscarDataset(&enCopia), &enOriginal);
    EXPECT_EQ(modulo.BuscarDataset(&enOtro), &enOtro);
    // Without an owner there is no name to look for, and the dataset itself comes back; the same
    // happens below when no listed owner matches.
    EXPECT_EQ(modulo.BuscarDataset(&huerfano), &huerfano);
    modulo.ComponentesAplicacion = [] { return QObjectList{}; };
    EXPECT_EQ(modulo.BuscarDataset(&enCopia), &enCopia);
}

} // namespace
} // namespace kferrox
