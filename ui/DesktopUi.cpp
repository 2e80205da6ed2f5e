#include "ui/DesktopUi.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>

namespace kferrox {

namespace {

struct ButtonMap {
    MsgDlgButton Ours;
    QMessageBox::StandardButton Qt;
    ModalResult Result;
};

constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, ModalResult::Yes},
    {mbNo, QMessageBox::No, ModalResult::No},
    {mbOK, QMessageBox::Ok, ModalResult::Ok},
    {mbCancel, QMessageBox::Cancel, ModalResult::Cancel},
    {mbAbort, QMessageBox::Abort, ModalResult::Abort},
    {mbRetry, QMessageBox::Retry, ModalResult::Retry},
    {mbIgnore, QMessageBox::Ignore, ModalResult::Ignore},
    {mbAll, QMessageBox::YesToAll, ModalResult::All},
    {mbNoToAll, QMessageBox::NoToAll, ModalResult::NoToAll},
    {mbYesToAll, QMessageBox::YesToAll, ModalResult::YesToAll},
    {mbClose, QMessageBox::Close, ModalResult::Close},
};

QMessageBox::Icon IconOf(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning:
        return QMessageBox::Warning;
    case MsgDlgType::Error:
        return QMessageBox::Critical;
    case MsgDlgType::Information:
        return QMessageBox::Information;
    case MsgDlgType::Confirmation:
        return QMessageBox::Question;
    case MsgDlgType::Custom:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

ModalResult DesktopUi::MessageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                                  const QString &title)
{
    QMessageBox box(IconOf(type), title.isEmpty() ? QApplication::applicationDisplayName() : title, text,
                    QMessageBox::NoButton, FParent);
    for (const auto &b : kButtons)
        if (buttons & b.Ours)
            box.addButton(b.Qt);
    if (box.buttons().isEmpty())
        box.addButton(QMessageBox::Ok);
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto &b : kButtons)
        if (b.Qt == pressed && (buttons & b.Ours))
            return b.Result;
    return pressed == QMessageBox::Ok ? ModalResult::Ok : ModalResult::Cancel;
}

void DesktopUi::ShowMessage(const QString &text)
{
    QMessageBox::information(FParent, QApplication::applicationDisplayName(), text);
}

std::optional<QStringList> DesktopUi::OpenFiles(const FileDialogOptions &options)
{
    QStringList files;
    if (options.MultiSelect) {
        files = QFileDialog::getOpenFileNames(FParent, options.Title, options.InitialDir, options.Filter);
    } else {
        const QString file =
            QFileDialog::getOpenFileName(FParent, options.Title, options.InitialDir, options.Filter);
        if (!file.isEmpty())
            files << file;
    }
    if (files.isEmpty())
        return std::nullopt;
    return files;
}

std::optional<QString> DesktopUi::SaveFile(const FileDialogOptions &options)
{
    QFileDialog dialog(FParent, options.Title, options.InitialDir, options.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(options.DefaultExt);
    if (!options.FileName.isEmpty())
        dialog.selectFile(options.FileName);
    if (!options.OverwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

ModalResult DesktopUi::ShowModal(QObject *window)
{
    if (auto *dialog = qobject_cast<QDialog *>(window))
        return static_cast<ModalResult>(dialog->exec());
    auto *widget = qobject_cast<QWidget *>(window);
    if (!widget)
        return ModalResult::None;
    // A plain widget shown application-modal; the window sets property "modalResult" and closes.
    QPointer<QWidget> guard(widget);
    widget->setWindowModality(Qt::ApplicationModal);
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    QEventLoop loop;
    QObject::connect(widget, &QObject::destroyed, &loop, &QEventLoop::quit);
    widget->show();
    while (guard && widget->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    if (!guard)
        return ModalResult::Cancel;
    return static_cast<ModalResult>(widget->property("modalResult").toInt());
}

void DesktopUi::ProcessPaintEvents()
{
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace kferrox
