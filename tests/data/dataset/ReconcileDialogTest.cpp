// The desktop reconcile-error dialog: what it shows and what each way of closing answers.
#include "ui/DesktopUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Builds one refused change with three fields, each a different mix. The three texts after the
// name fill grid columns 1 to 3 in that order. The first flag marks a field the user changed, the
// second a field in conflict: COD_EMPL has neither, OBS_ERVA has both and ADJ_GUID only the
// conflict.
ReconcileErrorInfo Conflict()
{
    ReconcileErrorInfo info;
    info.DataSetName = u"SClntDtSBiEmpdo"_s;
    info.UpdateKind = TUpdateKind::ukModify;
    info.Message = u"El registro fue cambiado por otro usuario"_s;
    info.Fields = {{u"COD_EMPL"_s, QString(), QString(), u"79512345"_s, false, false},
                   {u"OBS_ERVA"_s, u"Mi observación"_s, u"Revisado"_s, u"Pendiente"_s, true, true},
                   {u"ADJ_GUID"_s, QString(), u"G-9"_s, QString(), false, true}};
    return info;
}

// Runs the dialog and lets `drive` work on it once it shows.
TReconcileAction AskWith(const std::function<void(QDialog &)> &drive)
{
    // ReconcileError blocks in the dialog's own event loop, so the driving code has to be queued
    // before the call. The zero timer fires once that loop runs, while the captured locals are
    // still alive.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        drive(*dialog);
    });
    DesktopUi ui;
    // Returns only after the dialog has closed, so each driver must end by closing it.
    return ui.ReconcileError(Conflict());
}

TEST(ReconcileDialog, ShowsTheRecordAndAnswersTheChosenAction)
{
    const TReconcileAction chosen = AskWith([](QDialog &dialog) {
        EXPECT_EQ(dialog.objectName(), u"ReconcileErrorForm"_s);
        EXPECT_TRUE(dialog.windowTitle().contains(u"SClntDtSBiEmpdo"_s));
        EXPECT_EQ(dialog.findChild<QLabel *>(u"lblUpdateType"_s)->text(), u"Modificación"_s);
        auto *grid = dialog.findChild<QTableWidget *>(u"grdFields"_s);
        ASSERT_EQ(grid->rowCount(), 3);
        EXPECT_EQ(grid->item(1, 0)->text(), u"OBS_ERVA"_s);
        EXPECT_EQ(grid->item(1, 1)->text(), u"Mi observación"_s);
        EXPECT_EQ(grid->item(1, 2)->text(), u"Revisado"_s);
        EXPECT_EQ(grid->item(1, 3)->text(), u"Pendiente"_s);
        // The user did not change this field, so its cell shows a fixed text that cannot be
        // mistaken for a value changed to blank.
        EXPECT_EQ(grid->item(0, 1)->text(), u"<Sin cambios>"_s);
        // The two boxes narrow the list together. Conflicts only keeps OBS_ERVA and ADJ_GUID;
        // adding changed only leaves OBS_ERVA alone.
        dialog.findChild<QCheckBox *>(u"chkConflictsOnly"_s)->setChecked(true);
        EXPECT_EQ(grid->rowCount(), 2);
        dialog.findChild<QCheckBox *>(u"chkChangedOnly"_s)->setChecked(true);
        EXPECT_EQ(grid->rowCount(), 1);
        EXPECT_TRUE(dialog.findChild<QRadioButton *>(u"rbSkip"_s)->isChecked());
        for (const char16_t *name : {u"rbAbort", u"rbMerge", u"rbCorrect", u"rbCancel", u"rbRefresh"})
            EXPECT_NE(dialog.findChild<QRadioButton *>(QString::fromUtf16(name)), nullptr);
        // Picking a radio button only selects the action; the OK button closes the dialog and
        // returns it.
        QTest::mouseClick(dialog.findChild<QRadioButton *>(u"rbCancel"_s), Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QPushButton *>(u"btnOk"_s), Qt::LeftButton);
    });
    EXPECT_EQ(chosen, TReconcileAction::raCancel);
}

TEST(ReconcileDialog, TheCancelButtonAndClosingAnswerAbort)
{
    // Selecting raCancel first shows that the Cancel button ignores the selected action. That
    // action and the button are different things: the button answers raAbort.
    EXPECT_EQ(AskWith([](QDialog &dialog) {
                  QTest::mouseClick(dialog.findChild<QRadioButton *>(u"rbCancel"_s), Qt::LeftButton);
                  QTest::mouseClick(dialog.findChild<QPushButton *>(u"btnCancel"_s), Qt::LeftButton);
              }),
              TReconcileAction::raAbort);
    EXPECT_EQ(AskWith([](QDialog &dialog) { dialog.close(); }), TReconcileAction::raAbort);
    // Escape has to end in the same answer as the button and the window close, so that no way of
    // leaving without OK applies an action.
    EXPECT_EQ(AskWith([](QDialog &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }),
              TReconcileAction::raAbort);
}

} // namespace
