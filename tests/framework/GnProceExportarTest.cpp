// The process window's "Exportar Datos" menu: the save dialog through the UI seam and the
// file of the window's current dataset.

#include "data/dataset/SClientDataSet.h"
#include "data/dataset/SDataSource.h"
#include "framework/comandos/ComandoExportar.h"
#include "tests/framework/VentanaProcesosPrueba.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Runs the window's export actions against an in-memory dataset of one row, with the save dialog
// answered in advance by a scripted UI. SetUp binds that dataset to the window's data source. Each
// test queues a reply with AnswerSave before it triggers an action, then checks the outcome in the
// temporary directory, the dialog history or the window's Errores list.
class GnProceExportarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FVentana.Arrancar = false;
        FDatos.SetAutoApply(false); // an in-memory stand-in for the window's remote dataset
        FDatos.AddField(u"COD_EMPR"_s, TFieldType::ftInteger);
        FDatos.AddField(u"ACT_USUA"_s, TFieldType::ftString, 8);
        FDatos.AddField(u"NOM_EMPR"_s, TFieldType::ftString, 40);
        FDatos.CreateDataSet();
        FDatos.AppendRecord({Variant(1), Variant(u"ADMIN"_s), Variant(u"INDANDINA"_s)});
        FVentana.DtsFrm()->SetDataSet(&FDatos);
    }
    // Gives null when no child action has that object name, hence the assertion in the first test
    // before the pointer is used.
    QAction *Accion(const QString &nombre) { return FVentana.findChild<QAction *>(nombre); }

    TSessionContext FSesion;
    ModuleApplication FAplicacion;
    test::ScriptedUi FUi;
    test::TVentanaPrueba FVentana{FSesion, FAplicacion, FUi};
    SClientDataSet FDatos;
    QTemporaryDir FDir;
};

TEST_F(GnProceExportarTest, TextoAsksForTheFileAndWritesTheRows)
{
    const QString archivo = FDir.filePath(u"empresas.txt"_s);
    FUi.AnswerSave(archivo);
    ASSERT_NE(Accion(u"Texto1"_s), nullptr);
    ASSERT_TRUE(Accion(u"Texto1"_s)->isEnabled());
    Accion(u"Texto1"_s)->trigger();
    ASSERT_EQ(FUi.History().size(), 1);
    EXPECT_EQ(FUi.History().first().Options.Title, u"ZelnoR - Exportar "_s);
    EXPECT_EQ(FUi.History().first().Options.DefaultExt, u"txt"_s);
    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The record 1, ADMIN, INDANDINA must come out as two tab-separated fields ending in CRLF: no
    // header line, and no ACT_USUA value.
    EXPECT_EQ(f.readAll(), QByteArray("1\tINDANDINA\r\n"));
    EXPECT_TRUE(FVentana.Errores.isEmpty());
}

TEST_F(GnProceExportarTest, CancelWritesNothingAndAFailureReachesTheErrorDisplay)
{
    FUi.AnswerSave(std::nullopt);
    Accion(u"XML1"_s)->trigger();
    EXPECT_TRUE(FDir.isValid());
    EXPECT_TRUE(QDir(FDir.path()).isEmpty());
    // The folders no/existe are not created here, so the file cannot be opened for writing.
    const QString imposible = FDir.filePath(u"no/existe/empresas.xml"_s);
    FUi.AnswerSave(imposible);
    // As the start-up does, the window's handler receives what escapes a command.
    SetApplicationErrorHandler([this](std::exception_ptr e) { FVentana.AppException(e); });
    Accion(u"XML1"_s)->trigger();
    // The handler captures this fixture, so it is removed before the assertions: a failed ASSERT
    // returns at once and would leave it installed.
    SetApplicationErrorHandler(nullptr);
    ASSERT_EQ(FVentana.Errores.size(), 1);
    EXPECT_TRUE(FVentana.Errores.first().Mensaje.contains(imposible))
        << FVentana.Errores.first().Mensaje.toStdString();
}

} // namespace

namespace {

// Nothing to export is said, and no file is asked for: no dataset, one closed, one empty.
TEST_F(GnProceExportarTest, NothingToExportIsToldWithoutAskingForAFile)
{
    SClientDataSet cerrado;
    SClientDataSet vacio;
    vacio.SetAutoApply(false);
    vacio.AddField(u"COD_EMPR"_s, TFieldType::ftInteger);
    vacio.CreateDataSet();
    const struct {
        TDataSet *Datos;
        const char16_t *Texto;
    } casos[] = {{nullptr, u"no tiene una consulta abierta"},
                 {&cerrado, u"no tiene una consulta abierta"},
                 {&vacio, u"no tiene registros"}};
    for (const auto &c : casos) {
        for (const QString &accion : {u"Texto1"_s, u"XML1"_s}) {
            SCOPED_TRACE(accion.toStdString() + " " + QString::fromUtf16(c.Texto).toStdString());
            FVentana.DtsFrm()->SetDataSet(c.Datos);
            FUi.AnswerMessage(ModalResult::Ok);
            const qsizetype antes = FUi.History().size();
            Accion(accion)->trigger();
            ASSERT_EQ(FUi.History().size(), antes + 1);
            EXPECT_EQ(FUi.History().constLast().Kind, u"MessageDlg"_s);
            EXPECT_TRUE(FUi.History().constLast().Text.contains(QString::fromUtf16(c.Texto)))
                << FUi.History().constLast().Text.toStdString();
        }
    }
    EXPECT_TRUE(QDir(FDir.path()).isEmpty());
}

} // namespace
