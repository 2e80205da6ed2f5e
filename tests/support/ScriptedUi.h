#pragma once
// Answers the UI seam from queues set up by the test, and records what was asked, so a
// window's dialogs can be scripted without a screen. An unscripted question fails the test.

#include "ui/UiServices.h"

#include <QList>
#include <QQueue>

#include <functional>

namespace kferrox::test {

class ScriptedUi final : public UiServices {
public:
    struct Asked {
        QString Kind; // "MessageDlg", "ShowMessage", "OpenFiles", "SaveFile", "ShowModal", "ReconcileError",
                      // "OpenDocument"
        QString Text; // message text, dialog title or window object name
        FileDialogOptions Options;
    };

    void AnswerMessage(ModalResult result) { FMessages.enqueue(result); }
    void AnswerOpen(std::optional<QStringList> files) { FOpens.enqueue(std::move(files)); }
    void AnswerSave(std::optional<QString> file) { FSaves.enqueue(std::move(file)); }
    // The handler may drive the window (click its buttons) before it answers.
    void AnswerModal(std::function<ModalResult(QObject *)> handler) { FModals.enqueue(std::move(handler)); }
    void AnswerReconcile(TReconcileAction action) { FReconciles.enqueue(action); }
    // What the last reconcile question showed.
    const ReconcileErrorInfo &LastReconcile() const { return FLastReconcile; }

    const QList<Asked> &History() const { return FHistory; }
    bool AllAnswered() const;

    ModalResult MessageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                           const QString &title = QString()) override;
    void ShowMessage(const QString &text) override;
    std::optional<QStringList> OpenFiles(const FileDialogOptions &options) override;
    std::optional<QString> SaveFile(const FileDialogOptions &options) override;
    ModalResult ShowModal(QObject *window) override;
    void ProcessPaintEvents() override { ++FPaints; }
    // Records the document and answers true: tests never start a desktop application.
    bool OpenDocument(const QString &pathOrUrl) override;
    TReconcileAction ReconcileError(const ReconcileErrorInfo &info) override;
    int PaintRequests() const { return FPaints; }

private:
    QQueue<ModalResult> FMessages;
    QQueue<std::optional<QStringList>> FOpens;
    QQueue<std::optional<QString>> FSaves;
    QQueue<std::function<ModalResult(QObject *)>> FModals;
    QQueue<TReconcileAction> FReconciles;
    ReconcileErrorInfo FLastReconcile;
    QList<Asked> FHistory;
    int FPaints = 0;
};

} // namespace kferrox::test
