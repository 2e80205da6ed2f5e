// Qt's own texts in the module's language: the translator the programs install at start-up and
// the module switches with the user's language.
#include "ui/TraduccionQt.h"

#include "tests/framework/Screenshot.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

QString TextoCancelar()
{
    QDialogButtonBox botones(QDialogButtonBox::Cancel);
    return botones.button(QDialogButtonBox::Cancel)->text();
}

class TraduccionQt : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString archivo = CarpetaTraduccionesQt() + u"/qtbase_es.qm"_s;
        ASSERT_TRUE(QFileInfo::exists(archivo))
            << archivo.toStdString()
            << " is missing: Qt's translations are not installed. Run scripts/install-deps.sh.";
    }
    // Every case leaves Qt as it found it: in English.
    void TearDown() override { InstalarTraduccionQt(QString()); }
};

TEST_F(TraduccionQt, QtsOwnButtonsAndDialogsSpeakTheModulesLanguage)
{
    ASSERT_EQ(TextoCancelar(), u"Cancel"_s);
    ASSERT_TRUE(InstalarTraduccionQt());
    EXPECT_EQ(TextoCancelar(), u"Cancelar"_s);
    // Installing again replaces it; there is never more than one.
    ASSERT_TRUE(InstalarTraduccionQt(u"es"_s));
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QTranslator *>().size(), 1);

    QPrinter impresora;
    QPrintDialog dialogo(&impresora);
    dialogo.setWindowTitle(u"Imprimir - Nota 2 FrmFerrox"_s);
    test::Screenshot(dialogo, u"dialogo-imprimir-es.png"_s);
    dialogo.hide();
}

TEST_F(TraduccionQt, AnotherLanguageReplacesSpanishAndAMissingFileLeavesQtsEnglish)
{
    ASSERT_TRUE(InstalarTraduccionQt());
    // English translates nothing: Qt's built-in texts, with the Spanish ones gone.
    EXPECT_FALSE(InstalarTraduccionQt(IdiomaQt(2)));
    EXPECT_EQ(TextoCancelar(), u"Cancel"_s);
    EXPECT_TRUE(QCoreApplication::instance()->findChildren<QTranslator *>().isEmpty());

    ASSERT_TRUE(InstalarTraduccionQt(u"de"_s));
    EXPECT_EQ(TextoCancelar(), u"Abbrechen"_s);
    EXPECT_FALSE(InstalarTraduccionQt(u"xx"_s));
    EXPECT_EQ(TextoCancelar(), u"Cancel"_s);
}

TEST(IdiomaQt, MapsTheModulesLanguageNumbers)
{
    const struct {
        int Numero;
        QString Codigo;
    } casos[] = {{0, u"es"_s}, {-1, u"es"_s}, {2, u"en"_s}, {7, QString()}};
    for (const auto &caso : casos)
        EXPECT_EQ(IdiomaQt(caso.Numero), caso.Codigo) << caso.Numero;
}

} // namespace
