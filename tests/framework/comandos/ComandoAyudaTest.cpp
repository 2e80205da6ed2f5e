/*
 * Runs the help command against a temporary root that the fixture puts in ZELNOR_HOME before a
 * test and takes out afterwards. A test writes Version/help.ini there or leaves it out, calls
 * Abrir, and reads the scripted UI's history to see which message or document was asked for.
 */
#include "framework/comandos/ComandoAyuda.h"
#include "tests/support/ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

class ComandoAyudaTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("ZELNOR_HOME", FRaiz.path().toLocal8Bit()); }
    void TearDown() override { qunsetenv("ZELNOR_HOME"); }
    void EscribirIni(const QByteArray &texto)
    {
        QDir(FRaiz.path()).mkpath(u"Version"_s);
        QFile ini(FRaiz.filePath(u"Version/help.ini"_s));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(texto);
    }
    QTemporaryDir FRaiz;
    test::ScriptedUi FUi;
};

TEST_F(ComandoAyudaTest, ModuleCodeIsTheSecondAndThirdCharacters)
{
    // "KFerrox" gives "Fe", raised to "FE"; a name too short gives what is left, down to an empty
    // code.
    EXPECT_EQ(TComandoAyuda::CodigoModulo(u"KFerrox"_s), u"FE"_s);
    EXPECT_EQ(TComandoAyuda::CodigoModulo(u"Ka"_s), u"A"_s);
    EXPECT_EQ(TComandoAyuda::CodigoModulo(u"K"_s), QString());
}

TEST_F(ComandoAyudaTest, MissingFileAndMissingEntryAreTold)
{
    FUi.AnswerMessage(ModalResult::Ok);
    TComandoAyuda::Abrir(FUi, u"KFerrox"_s);
    ASSERT_EQ(FUi.History().size(), 1);
    EXPECT_EQ(FUi.History().at(0).Text,
              u"Archivo "_s + FRaiz.filePath(u"Version/help.ini"_s) + u"\rNo Existe en el Disco Duro!!"_s);

    // The file now exists but has an entry for NO alone, so the search for FE reaches the second
    // message.
    EscribirIni("[AYUDAS]\nNO=/otro.pdf\n");
    FUi.AnswerMessage(ModalResult::Ok);
    TComandoAyuda::Abrir(FUi, u"KFerrox"_s);
    ASSERT_EQ(FUi.History().size(), 2);
    EXPECT_EQ(FUi.History().at(1).Text, u"No Existe Seccion en Archivo "_s +
                                            FRaiz.filePath(u"Version/help.ini"_s) + u"\rPara Modulo FE"_s);
}

TEST_F(ComandoAyudaTest, OpensTheModulesHelpFile)
{
    // The lower-case key still matches FE, and the c:\Zelnor prefix is replaced by the root, with
    // slashes turned round.
    EscribirIni("[AYUDAS]\nfe=c:\\Zelnor\\Ayudas\\Ferrox.pdf\n");
    TComandoAyuda::Abrir(FUi, u"KFerrox"_s);
    ASSERT_EQ(FUi.History().size(), 1);
    EXPECT_EQ(FUi.History().at(0).Kind, u"OpenDocument"_s);
    EXPECT_EQ(FUi.History().at(0).Text, FRaiz.filePath(u"Ayudas/Ferrox.pdf"_s));
}

} // namespace
} // namespace kferrox
