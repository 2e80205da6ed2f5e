// The desktop seam's modal windows: what each way of closing them answers.
#include "ui/DesktopUi.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kferrox;

namespace {

// ShowModal blocks until the dialog closes, so the closing action is queued first and runs from
// the dialog's own event loop. The captured references stay valid because this function is still
// waiting then.
ModalResult ShowAndClose(const std::function<void(QDialog &)> &close)
{
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] { close(dialog); });
    DesktopUi ui;
    return ui.ShowModal(&dialog);
}

TEST(DesktopUiShowModal, AnswersWhatTheWindowWasClosedWith)
{
    // done(Yes) checks that a ModalResult passed as a plain int comes back unchanged, not reduced
    // to Ok or Cancel.
    const struct {
        const char *How;
        std::function<void(QDialog &)> Close;
        ModalResult Expected;
    } cases[] = {
        {"accept", [](QDialog &d) { d.accept(); }, ModalResult::Ok},
        {"reject", [](QDialog &d) { d.reject(); }, ModalResult::Cancel},
        {"close box", [](QDialog &d) { d.close(); }, ModalResult::Cancel},
        {"done(Yes)", [](QDialog &d) { d.done(int(ModalResult::Yes)); }, ModalResult::Yes},
    };
    for (const auto &sample : cases)
        EXPECT_EQ(ShowAndClose(sample.Close), sample.Expected) << sample.How;
}

} // namespace
