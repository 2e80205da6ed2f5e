/*
 * Exercises the main window as a host embeds it: given a parent, shown with it, and resized
 * through calls or by the parent. The window is placed in a child frame of a top-level widget, and
 * its start-up calls are counted by a subclass. No server is present, so what is checked is the
 * part of the start-up that comes before connecting, along with geometry and named components.
 */
#include "importer/UFerrox.h"

#include "tests/support/ScriptedUi.h"

#include <QApplication>
#include <QLabel>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Counts the virtual call and then runs the real start-up, so the tests see its effects too.
class CountingFrmFerrox : public TFrmFerrox {
public:
    using TFrmFerrox::TFrmFerrox;
    int FormCreates = 0;

public:
    void FormCreate() override
    {
        ++FormCreates;
        TFrmFerrox::FormCreate();
    }
};

class FrmFerroxTest : public ::testing::Test {
protected:
    TSessionContext FSession;
    ModuleApplication FApplication;
    test::ScriptedUi FUi;
    TDtmFerrox FDtm{nullptr, FSession, FUi};
    // A child frame, so its resizes arrive at once rather than through the window system.
    QWidget FTop;
    // Owned by FTop through Qt. FWindow is declared after both, so it is destroyed first and
    // leaves its parent; otherwise the parent would try to delete a member.
    QWidget &FFrame = *new QWidget(&FTop);
    CountingFrmFerrox FWindow{nullptr, FSession, FApplication, FDtm, FUi};
};

TEST_F(FrmFerroxTest, AppearsWithItsFrameAndRunsTheStartUpOnEveryShow)
{
    FWindow.setParent(&FFrame);
    EXPECT_EQ(FWindow.FormCreates, 0);

    // No server in this test: the start-up names the program and then fails to connect.
    FTop.show();
    EXPECT_TRUE(FWindow.isVisible()) << "shown with the host's frame without being shown itself";
    EXPECT_FALSE(FWindow.isWindow());
    EXPECT_EQ(FWindow.FormCreates, 1);
    EXPECT_EQ(FSession.gStPrograma, u"KFerrox"_s);
    EXPECT_EQ(FApplication.Title(), FWindow.windowTitle());

    // Hiding and showing again repeats the start-up, taking the count from 1 to 2.
    FWindow.hide();
    FWindow.show();
    EXPECT_EQ(FWindow.FormCreates, 2);
}

TEST_F(FrmFerroxTest, FillsItsParentUpToTheMaximumSize)
{
    FFrame.resize(900, 500);
    FWindow.setParent(&FFrame);
    FTop.show();
    EXPECT_EQ(FWindow.geometry(), QRect(0, 0, 900, 500));

    // Height comes first. The window takes 2 off the width and 18 off the height: 600 by 400
    // becomes 598 by 382, although the frame is still 900 by 500.
    FWindow.CambiarTamano(400, 600);
    EXPECT_EQ(FWindow.geometry(), QRect(0, 0, 598, 382));

    // The frame grows first and the host's call follows, as lumo-host does it.
    FFrame.resize(1200, 800);
    FWindow.CambiarTamano(800, 1200);
    EXPECT_EQ(FWindow.geometry(), QRect(0, 0, 1198, 782));

    // Height alone changes, to 300 - 18 = 282; the width of 1198 from the previous call stays.
    FWindow.CambiarAltura(300);
    EXPECT_EQ(FWindow.geometry(), QRect(0, 0, 1198, 282));
}

TEST_F(FrmFerroxTest, FollowsANewParent)
{
    auto *other = new QWidget(&FTop);
    other->resize(640, 480);
    FTop.show();
    FWindow.setParent(&FFrame);
    // Changing parent must fit the window to the new one at once and stop following the old one.
    FWindow.setParent(other);
    EXPECT_EQ(FWindow.geometry(), QRect(0, 0, 640, 480));

    FFrame.resize(100, 100); // the old parent no longer moves it
    EXPECT_EQ(FWindow.size(), QSize(640, 480));
    other->resize(300, 200);
    EXPECT_EQ(FWindow.size(), QSize(300, 200));
}

TEST_F(FrmFerroxTest, CarriesTheComponentsLaterCommandsFindByName)
{
    for (const QString &name : {u"VirtualStringTree"_s, u"PnlStatus"_s, u"PD"_s, u"pnlEmpresa"_s,
                                u"pnlUsuario"_s, u"pnlPrograma"_s, u"PnlMotor"_s})
        EXPECT_NE(FWindow.findChild<QWidget *>(name), nullptr) << name.toStdString();
    EXPECT_EQ(FWindow.findChild<QTreeView *>(u"VirtualStringTree"_s)->indentation(), 19);
    EXPECT_EQ(FWindow.objectName(), u"FrmFerrox"_s);
}

} // namespace
