// The political-division look-ups against the reference application server.

#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "data/gnlibre/UGnLibre.h"
#include "tests/importer/FerroxServidores.h"

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;
using test::FerroxServidoresTest;

// The server connection FSesion comes from the base fixture. Googletest builds one fixture object
// per test, so the context and the scripted interface start fresh each time.
class GnLibreDivPolTest : public FerroxServidoresTest {
protected:
    TSessionContext FContexto;
    test::ScriptedUi FUi;
};

TEST_F(GnLibreDivPolTest, LocalQuerysNamesEveryLevel)
{
    TDtmGnLibre modulo(nullptr, FContexto, FUi);
    QString pais, dpto, mpio, loca;
    // The four codes run from country down to locality, and the four names come back in the same
    // order through the trailing arguments.
    modulo.LocalQuerys(FSesion.Conexion, Variant(1), Variant(11), Variant(1), Variant(1), pais, dpto, mpio,
                       loca);
    EXPECT_EQ(pais, u"COLOMBIA"_s);
    EXPECT_EQ(dpto, u"BOGOTA D.C."_s);
    EXPECT_EQ(mpio, u"BOGOTA"_s);
    EXPECT_EQ(loca, u"USAQUEN"_s);
    EXPECT_TRUE(modulo.QryLoca()->Active());

    // The datasets stay open; codes that are not there read "NO EXISTE", a locality 0 nothing.
    modulo.LocalQuerys(FSesion.Conexion, Variant(1), Variant(5), Variant(77), Variant(0), pais, dpto, mpio,
                       loca);
    EXPECT_EQ(dpto, u"ANTIOQUIA"_s);
    EXPECT_EQ(mpio, u"NO EXISTE"_s);
    EXPECT_EQ(loca, QString());
    // Department 5 was found under country 1 above. Under country 9, which is not there, the same
    // code reads as missing, so a department is looked up together with its country.
    modulo.LocalQuerys(FSesion.Conexion, Variant(9), Variant(5), Variant(1), Variant(4), pais, dpto, mpio,
                       loca);
    EXPECT_EQ(pais, u"NO EXISTE"_s);
    EXPECT_EQ(dpto, u"NO EXISTE"_s);
    EXPECT_EQ(loca, u"NO EXISTE"_s);
    // A null locality gives an empty name just as 0 does, while a code that was asked for and not
    // found, like the 4 above, gives the missing text.
    modulo.LocalQuerys(FSesion.Conexion, Variant(1), Variant(5), Variant(1), Variant::Null(), pais, dpto,
                       mpio, loca);
    EXPECT_EQ(mpio, u"MEDELLIN"_s);
    EXPECT_EQ(loca, QString());
}

TEST_F(GnLibreDivPolTest, DiviPolFillsTheNamedFields)
{
    SClientDataSet destino;
    for (const QString &campo : {u"PAIS"_s, u"DPTO"_s, u"MPIO"_s})
        destino.AddField(campo, TFieldType::ftString, 40);
    destino.CreateDataSet();
    // The dataset must be inserting or editing before DiviPol is called, because its fields take
    // values only in those states.
    destino.Append();
    // Codes and field names pair up by position: the second code, 8, is the department and its
    // name goes to the second field, DPTO.
    TDtmGnLibre::DiviPol(FSesion.Conexion, destino, {Variant(1), Variant(8), Variant(1)},
                         {u"PAIS"_s, u"DPTO"_s, u"MPIO"_s});
    EXPECT_EQ(destino.FieldByName(u"PAIS"_s).AsString(), u"COLOMBIA"_s);
    EXPECT_EQ(destino.FieldByName(u"DPTO"_s).AsString(), u"ATLANTICO"_s);
    EXPECT_EQ(destino.FieldByName(u"MPIO"_s).AsString(), u"BARRANQUILLA"_s);
    try {
        // A text code makes the server refuse the request, and the refusal must arrive as an
        // exception that carries the server's wording. FAIL returns from the test without
        // throwing, so the handler below cannot hide it.
        TDtmGnLibre::DiviPol(FSesion.Conexion, destino, {Variant(u"uno"_s)}, {u"PAIS"_s});
        FAIL() << "the server's refusal did not raise";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(u"enteros"_s)) << e.Message().toStdString();
    }
}

} // namespace
} // namespace kferrox
