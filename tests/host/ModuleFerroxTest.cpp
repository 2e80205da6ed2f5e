#include "host/ModuleFerrox.h"

#include "components/lookup/KPField.h"
#include "core/Errors.h"
#include "tests/support/ScriptedUi.h"

#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// The entries are read by position. Entry 1 becomes gStProtocolo, entry 7 is reduced to its quoted
// AND clause, and entry 8 is split at the semicolon into version and date.
TArgumentosCarga Argumentos()
{
    return {u"ignorado"_s,
            u"DCOM"_s,
            u"login1"_s,
            u"srv-hcm"_s,
            u"ADMIN"_s,
            u"login3"_s,
            u"12C"_s,
            u"X \"AND COD_EMPL = 10\""_s,
            u"2.4.1;01/05/2024 10:00"_s};
}

// FModule is built from the three members above it, so it must stay declared last. Members are
// destroyed in reverse, which lets the module go while the others still exist.
class ModuleFerroxTest : public ::testing::Test {
protected:
    TSessionContext FSession;
    ModuleApplication FApplication;
    test::ScriptedUi FUi;
    TModuleFerrox FModule{FSession, FApplication, FUi};
};

TEST_F(ModuleFerroxTest, LoadFillsTheSessionFromTheArguments)
{
    ASSERT_NE(FModule.Load(Argumentos()), WId(0));

    EXPECT_EQ(FSession.gStProtocolo, u"DCOM"_s);
    EXPECT_EQ(FSession.gStDatoLogin1, u"login1"_s);
    EXPECT_EQ(FSession.gStServidor, u"srv-hcm"_s);
    EXPECT_EQ(FSession.gStUsuarioHost, u"ADMIN"_s);
    EXPECT_EQ(FSession.gStDatoLogin3, u"login3"_s);
    EXPECT_EQ(FSession.gStEmpresaTipo, u"12C"_s);
    EXPECT_EQ(FSession.gStFiltro, u"AND COD_EMPL = 10"_s);
    EXPECT_EQ(FSession.gStVersionCliente, u"2.4.1"_s);
    EXPECT_EQ(FSession.gStFechaCliente, u"01/05/2024 10:00"_s);
    // Argumentos() holds none of the next three values, so Load has to supply them itself.
    EXPECT_EQ(FSession.gStNombreServidor, u"KFerrox.KFerroxDmr"_s);
    EXPECT_EQ(FSession.gStNombreServidorNet, u"KFerroxBD.KFerrox"_s);
    EXPECT_EQ(FSession.gStTokenPublico, u"9e3d05b1f7c8a264"_s);

    // The pattern wants braces and uppercase hexadecimal digits in groups of 8-4-4-4-12, so a
    // lowercase or unbraced identifier fails.
    const QRegularExpression registryForm(
        u"^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"_s);
    EXPECT_TRUE(registryForm.match(FSession.gStGuidServidor).hasMatch())
        << FSession.gStGuidServidor.toStdString();
    EXPECT_TRUE(registryForm.match(FSession.gStGuidServidorNet).hasMatch());
    EXPECT_NE(FSession.gStGuidServidor, FSession.gStGuidServidorNet);
}

TEST_F(ModuleFerroxTest, CreatesDataModulesBeforeWindowsAndReturnsTheMainWindowHandle)
{
    QStringList creados;
    FModule.OnObjectCreated = [&](QObject *object) { creados.append(object->objectName()); };

    const WId handle = FModule.Load(Argumentos());

    EXPECT_EQ(creados, (QStringList{u"DtmFerrox"_s, u"DtmGnLibre"_s, u"FrmFerrox"_s, u"Captura"_s}));
    ASSERT_NE(FModule.FrmFerrox(), nullptr);
    EXPECT_EQ(FModule.MainWindow(), FModule.FrmFerrox());
    EXPECT_EQ(&FModule.FrmFerrox()->DtmFerrox(), FModule.DtmFerrox());
    // Both data modules belong to the application, whose language step translates them.
    EXPECT_EQ(FApplication.DataModules(), (QList<QObject *>{FModule.DtmFerrox(), FModule.DtmGnLibre()}));
    EXPECT_EQ(QWidget::find(handle), FModule.FrmFerrox());

    // The capture window comes last; the importer window's lookups are given it then.
    const QList<TKPField *> lupas = FModule.FrmFerrox()->findChildren<TKPField *>();
    EXPECT_EQ(lupas.size(), 3);
    for (const TKPField *lupa : lupas)
        EXPECT_EQ(lupa->Captura(), FModule.Captura()) << lupa->objectName().toStdString();
}

TEST_F(ModuleFerroxTest, SecondLoadAnswersTheSameWindow)
{
    const WId first = FModule.Load(Argumentos());
    // QPointer turns null if its window is destroyed, so a second Load that replaced the window
    // would fail the comparison below.
    QPointer<TFrmFerrox> window = FModule.FrmFerrox();
    TArgumentosCarga otros = Argumentos();
    // Only the protocol differs. The session still holding DCOM afterwards shows that the second
    // call does not rewrite it.
    otros[1] = u"TCP"_s;
    EXPECT_EQ(FModule.Load(otros), first);
    EXPECT_EQ(FModule.FrmFerrox(), window.data());
    EXPECT_EQ(FSession.gStProtocolo, u"DCOM"_s);
}

TEST_F(ModuleFerroxTest, UnloadReleasesInOrderOnceAndClearsEveryReference)
{
    FModule.Load(Argumentos());
    QStringList liberados;
    for (QObject *object :
         {static_cast<QObject *>(FModule.DtmFerrox()), static_cast<QObject *>(FModule.DtmGnLibre()),
          static_cast<QObject *>(FModule.FrmFerrox()), static_cast<QObject *>(FModule.Captura())}) {
        const QString name = object->objectName();
        // The name is captured by value because the signal comes during UnLoad, when the loop's
        // variable is gone.
        QObject::connect(object, &QObject::destroyed, [&liberados, name] { liberados.append(name); });
    }

    FModule.UnLoad();
    EXPECT_EQ(liberados, (QStringList{u"Captura"_s, u"FrmFerrox"_s, u"DtmGnLibre"_s, u"DtmFerrox"_s}));
    EXPECT_FALSE(FModule.Loaded());
    EXPECT_EQ(FModule.DtmFerrox(), nullptr);
    EXPECT_EQ(FModule.DtmGnLibre(), nullptr);
    EXPECT_EQ(FModule.FrmFerrox(), nullptr);
    EXPECT_EQ(FModule.Captura(), nullptr);
    EXPECT_EQ(FModule.MainWindow(), nullptr);

    FModule.UnLoad();
    EXPECT_EQ(liberados.size(), 4);
    // The session keeps its values until the library goes.
    EXPECT_EQ(FSession.gStUsuarioHost, u"ADMIN"_s);
}

TEST_F(ModuleFerroxTest, ResizeAndUnloadBeforeLoadDoNothing)
{
    // With no window there is nothing to size, and even text that is not a number raises no error
    // here.
    FModule.CambiarAltura(500);
    FModule.CambiarTamano(600, 800);
    FModule.CambiarTamanoW(u"no"_s, u"número"_s);
    FModule.UnLoad();
    EXPECT_FALSE(FModule.Loaded());
    EXPECT_EQ(FModule.DtmFerrox(), nullptr);
}

TEST_F(ModuleFerroxTest, ResizeSetsTheMainWindowsMaximumSize)
{
    FModule.Load(Argumentos());
    TFrmFerrox *window = FModule.FrmFerrox();

    // The height comes first in the call but second in QSize. The margins are 2 in width and 18 in
    // height: 800 - 2 = 798 and 600 - 18 = 582.
    FModule.CambiarTamano(600, 800);
    EXPECT_EQ(window->maximumSize(), QSize(798, 582));
    // Only the height changes, 500 - 18 = 482, and the width stays at 798.
    FModule.CambiarAltura(500);
    EXPECT_EQ(window->maximumSize(), QSize(798, 482));
    FModule.CambiarTamanoW(u"700"_s, u"1000"_s);
    EXPECT_EQ(window->maximumSize(), QSize(998, 682));
    // Frames smaller than the margins give no room rather than a negative size.
    FModule.CambiarTamano(10, 1);
    // Here 1 - 2 and 10 - 18 both fall below zero and are raised to 0.
    EXPECT_EQ(window->maximumSize(), QSize(0, 0));
}

TEST_F(ModuleFerroxTest, CambiarTamanoWWithANonIntegerRaisesAConversionErrorAndChangesNothing)
{
    FModule.Load(Argumentos());
    FModule.CambiarTamano(600, 800);
    // One value in each pair is bad: trailing letters, empty text, a decimal, a number too large
    // for 32 bits, and hexadecimal notations, which are refused although $258 is 600 and 0x320 is
    // 800.
    for (const auto &[alto, ancho] : {std::pair{u"60x"_s, u"800"_s}, std::pair{u"600"_s, u""_s},
                                      std::pair{u"6.5"_s, u"800"_s}, std::pair{u"600"_s, u"99999999999"_s},
                                      std::pair{u"$258"_s, u"800"_s}, std::pair{u"600"_s, u"0x320"_s}}) {
        EXPECT_THROW(FModule.CambiarTamanoW(alto, ancho), EConvertError)
            << alto.toStdString() << "," << ancho.toStdString();
        EXPECT_EQ(FModule.FrmFerrox()->maximumSize(), QSize(798, 582));
    }
}

TEST_F(ModuleFerroxTest, HostThatDestroysItsFrameFirstLeavesNothingDangling)
{
    FModule.Load(Argumentos());
    auto frame = std::make_unique<QWidget>();
    // Qt deletes child widgets with their parent, so resetting the frame destroys the main window
    // without the module taking part.
    FModule.FrmFerrox()->setParent(frame.get());
    frame.reset();

    EXPECT_EQ(FModule.FrmFerrox(), nullptr);
    FModule.CambiarTamano(600, 800);
    // UnLoad still has to release the remaining objects without deleting the lost window again.
    FModule.UnLoad();
    EXPECT_EQ(FModule.DtmFerrox(), nullptr);
}

TEST_F(ModuleFerroxTest, TerminationWithoutAHostCallbackDisablesTheWindow)
{
    FModule.Load(Argumentos());
    // The fixture sets no host callback, so the request ends in the fallback.
    FApplication.Terminate();
    EXPECT_FALSE(FModule.FrmFerrox()->isEnabled());

    // A new load is a new run: it may be asked to terminate again.
    FModule.UnLoad();
    FModule.Load(Argumentos());
    EXPECT_FALSE(FApplication.Terminated());
}

} // namespace
