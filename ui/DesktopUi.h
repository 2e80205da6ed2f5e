#pragma once

#include "ui/UiServices.h"

class QWidget;

namespace kferrox {

// Real dialogs, parented to the window that asks so they stay on top of it.
class DesktopUi final : public UiServices {
public:
    explicit DesktopUi(QWidget *parent = nullptr) : FParent(parent) {}
    // Affects dialogs opened from now on.
    void SetParentWidget(QWidget *parent) { FParent = parent; }

    ModalResult MessageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                           const QString &title = QString()) override;
    void ShowMessage(const QString &text) override;
    std::optional<QStringList> OpenFiles(const FileDialogOptions &options) override;
    std::optional<QString> SaveFile(const FileDialogOptions &options) override;
    ModalResult ShowModal(QObject *window) override;
    void ProcessPaintEvents() override;
    bool OpenDocument(const QString &pathOrUrl) override;
    TReconcileAction ReconcileError(const ReconcileErrorInfo &info) override;
    int DialogosEnCurso() const override { return FEnCurso; }

private:
    QWidget *FParent = nullptr;
    int FEnCurso = 0;
};

} // namespace kferrox
