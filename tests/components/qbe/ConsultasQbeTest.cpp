#include "components/qbe/ConsultasQbe.h"
#include "components/qbe/AsignarSQL.h"
#include "core/Errors.h"
#include "tests/components/qbe/QbePrint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

class ConsultasQbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRaiz.isValid());
        // The old value is read before it is overwritten, so that TearDown can put it back for the
        // tests that follow.
        FAnterior = qgetenv("ZELNOR_HOME");
        qputenv("ZELNOR_HOME", FRaiz.path().toUtf8());
    }
    void TearDown() override { qputenv("ZELNOR_HOME", FAnterior); }

    // Writes raw bytes past Guardar, to produce files with a content or line ends that it would
    // not write.
    void Escribir(const QString &nombre, const QByteArray &bytes)
    {
        QDir().mkpath(FConsultas.Carpeta());
        QFile file(FConsultas.Ruta(nombre));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray Leer(const QString &nombre)
    {
        // A file that cannot be opened reads as empty, so a missing file shows up as a failed
        // comparison.
        QFile file(FConsultas.Ruta(nombre));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir FRaiz;
    QByteArray FAnterior;
    // Built before SetUp changes the variable, so the tests also depend on the folder being worked
    // out at each call and not in the constructor.
    TConsultasQbe FConsultas{u"kferrox::TFrmFerrox"_s};
};

TEST_F(ConsultasQbeTest, FolderPerWindowClassUnderTheSettingsRoot)
{
    EXPECT_EQ(FConsultas.Carpeta(), QDir(FRaiz.path()).filePath(u"Consultas/TFrmFerrox"_s));
    EXPECT_TRUE(FConsultas.Listar().Nombres.isEmpty()); // no folder yet
    // Only the last part of the name is used, so dots and slashes cannot lead out of Consultas.
    EXPECT_EQ(TConsultasQbe(u"../../etc"_s).Carpeta(), QDir(FRaiz.path()).filePath(u"Consultas/etc"_s));
}

TEST_F(ConsultasQbeTest, SavesAndReadsBackTheFileAsWritten)
{
    // The file has one line per entry, so a line break inside an expression becomes a blank, and
    // outer blanks are trimmed: " > 5 " is stored as "> 5".
    FConsultas.Guardar(u"SQL001"_s, {{u"COD_EMPL"_s, u" > 5 "_s}, {u"NOM_EMPL"_s, u"in ('A',\r\n'B')"_s}},
                       {u"COD_EMPL - DESC"_s, u"NOM_EMPL - ASC"_s});
    EXPECT_EQ(Leer(u"SQL001"_s), QByteArray("[SQL]\nCOD_EMPL=> 5\nNOM_EMPL=in ('A', 'B')\n\n[ORDER]\n"
                                            "0=COD_EMPL - DESC\n1=NOM_EMPL - ASC\n"));
    // The rows differ from the saved ones on purpose. APE_EMPL has no entry and gets an empty
    // expression, and nom_empl is found although the file has it in upper case. The result has one
    // expression per row, in row order.
    const QList<TFilaQbe> filas{
        {{}, u"I"_s, u"COD_EMPL"_s}, {{}, u"S"_s, u"APE_EMPL"_s}, {{}, u"S"_s, u"nom_empl"_s}};
    const TConsultaCargada cargada = FConsultas.Cargar(u"SQL001"_s, filas, u"dd/mm/yyyy"_s, u'/');
    EXPECT_EQ(cargada.Expresiones, (QStringList{u"> 5"_s, QString(), u"in ('A', 'B')"_s}));
    EXPECT_EQ(cargada.Orden, (QStringList{u"COD_EMPL - DESC"_s, u"NOM_EMPL - ASC"_s}));
    EXPECT_FALSE(cargada.Reescrita);
}

TEST_F(ConsultasQbeTest, TheNextFreeNameAfterADeletion)
{
    // The argument is the number of queries, and the search starts at the next number: 0 gives
    // SQL001.
    EXPECT_EQ(FConsultas.NombreNuevo(0), u"SQL001"_s);
    FConsultas.Guardar(u"SQL001"_s, {}, {});
    FConsultas.Guardar(u"SQL002"_s, {}, {});
    ASSERT_TRUE(FConsultas.Borrar(u"SQL001"_s));
    EXPECT_EQ(FConsultas.Listar().Nombres, QStringList{u"SQL002"_s});
    // One query left: the count says SQL002, which is taken, so the next free one.
    EXPECT_EQ(FConsultas.NombreNuevo(1), u"SQL003"_s);
    ASSERT_TRUE(FConsultas.Borrar(u"SQL002"_s));
    EXPECT_EQ(FConsultas.NombreNuevo(0), u"SQL001"_s);
    EXPECT_FALSE(FConsultas.Borrar(u"SQL002"_s));
}

TEST_F(ConsultasQbeTest, DateRowsTakeTheCurrentFormatAndTheFileFollows)
{
    Escribir(u"Ingresos"_s, "[SQL]\r\nFEC_INGR=mm/dd/yyyy\r\nFEC_NACI=> '01/02/1990'\r\nNOM_EMPL=ana\r\n"
                            "FEC_RETI=2024/mar/05\r\nFEC_VENC=>= '2024/dic/31'\r\n[ORDER]\r\n");
    const QList<TFilaQbe> filas{{{}, u"D"_s, u"FEC_INGR"_s},
                                {{}, u"D"_s, u"FEC_NACI"_s},
                                {{}, u"S"_s, u"NOM_EMPL"_s},
                                {{}, u"D"_s, u"FEC_RETI"_s},
                                {{}, u"D"_s, u"FEC_VENC"_s}};
    const TConsultaCargada cargada = FConsultas.Cargar(u"Ingresos"_s, filas, u"yyyy-mm-dd"_s, u'/');
    // Dates written with a month name are conditions, not a format left unfilled.
    EXPECT_EQ(cargada.Expresiones, (QStringList{u"yyyy-mm-dd"_s, u"> '01/02/1990'"_s, u"ana"_s,
                                                u"2024/mar/05"_s, u">= '2024/dic/31'"_s}));
    EXPECT_TRUE(cargada.Reescrita);
    EXPECT_EQ(Leer(u"Ingresos"_s),
              QByteArray("[SQL]\nFEC_INGR=yyyy-mm-dd\nFEC_NACI=> '01/02/1990'\nNOM_EMPL=ana\n"
                         "FEC_RETI=2024/mar/05\nFEC_VENC=>= '2024/dic/31'\n\n[ORDER]\n"));
}

TEST_F(ConsultasQbeTest, ABadFileIsRefusedByNameAndTheOthersStillLoad)
{
    FConsultas.Guardar(u"SQL001"_s, {{u"COD_EMPL"_s, u"3"_s}}, {});
    Escribir(u"Rota"_s, "esto no es una consulta\n");
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once.
    Escribir(u"Binaria"_s, QByteArray("\x00\xff\xfe[SQL]", 8));
    Escribir(u"Vacia"_s, "");
    // Both sections are present, but the ordering entry lacks the " - ASC" or " - DESC" ending,
    // which is enough to refuse the file.
    Escribir(u"Orden"_s, "[SQL]\n[ORDER]\n0=COD_EMPL hacia arriba\n");
    // A folder that bears the name of a query file; it must be reported and not opened.
    QDir().mkpath(FConsultas.Ruta(u"Carpeta"_s));
    FConsultas.Guardar(u"SQL002"_s, {}, {u"COD_EMPL - ASC"_s});

    const TConsultasQbe::TListado listado = FConsultas.Listar();
    EXPECT_EQ(listado.Nombres, (QStringList{u"SQL001"_s, u"SQL002"_s}));
    ASSERT_EQ(listado.Rechazos.size(), 5);
    for (const QString &nombre : {u"Binaria"_s, u"Carpeta"_s, u"Orden"_s, u"Rota"_s, u"Vacia"_s})
        EXPECT_TRUE(listado.Rechazos.join(u'\n').contains(FConsultas.Ruta(nombre))) << nombre.toStdString();

    // Caught by hand because the message is checked too: it must name both the file and the line.
    try {
        FConsultas.Cargar(u"Rota"_s, {}, u"dd/mm/yyyy"_s, u'/');
        FAIL() << "a bad file was loaded";
    } catch (const EInOutError &error) {
        EXPECT_TRUE(error.Message().contains(FConsultas.Ruta(u"Rota"_s)));
        EXPECT_TRUE(error.Message().contains(u"línea 1"_s));
    }
}

TEST_F(ConsultasQbeTest, RenamesWithinTheFolderOnly)
{
    FConsultas.Guardar(u"SQL001"_s, {}, {});
    FConsultas.Guardar(u"SQL002"_s, {}, {});
    // Outer blanks are trimmed, while inner blanks and accents are kept.
    FConsultas.Renombrar(u"SQL001"_s, u"  Activos de Bogotá "_s);
    EXPECT_EQ(FConsultas.Listar().Nombres, (QStringList{u"Activos de Bogotá"_s, u"SQL002"_s}));
    // The last name is the query's own: it counts as taken, so a rename to the same name is
    // refused like the others.
    for (const QString &malo : {u"../fuera"_s, u"a/b"_s, u"  "_s, u".."_s, u"SQL002"_s})
        EXPECT_THROW(FConsultas.Renombrar(u"SQL002"_s, malo), EInOutError) << malo.toStdString();
    EXPECT_THROW(FConsultas.Renombrar(u"NoExiste"_s, u"Otra"_s), EInOutError);
    EXPECT_EQ(FConsultas.Listar().Nombres, (QStringList{u"Activos de Bogotá"_s, u"SQL002"_s}));
}

} // namespace
} // namespace kferrox
