#pragma once
// The dialog seam of a program without windows: messages go to standard error and nothing
// waits for an answer.

#include "ui/UiServices.h"

#include <QString>

#include <utility>

namespace kferrox::tools {

class HeadlessUi final : public UiServices {
public:
    explicit HeadlessUi(QString program) : FProgram(std::move(program)) {}

    ModalResult MessageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                           const QString &title = QString()) override;
    void ShowMessage(const QString &text) override;
    std::optional<QStringList> OpenFiles(const FileDialogOptions &) override { return std::nullopt; }
    std::optional<QString> SaveFile(const FileDialogOptions &) override { return std::nullopt; }
    ModalResult ShowModal(QObject *) override { return ModalResult::Cancel; }
    void ProcessPaintEvents() override {}
    bool OpenDocument(const QString &) override { return false; }

private:
    QString FProgram;
};

} // namespace kferrox::tools
