/*
 * Stands in for the user: dialogs are answered from queues of scripted replies, and each call is
 * recorded in FHistory before it is answered. Replies are used up in order, one queue per kind of
 * dialog. When a queue is empty the call reports a test failure and returns a cancelling or
 * aborting answer, so the code under test can carry on.
 */
#include "tests/support/ScriptedUi.h"

#include <gtest/gtest.h>

namespace kferrox::test {

// True once no scripted reply is left over. Calls to ShowMessage and OpenDocument play no part,
// since they take no reply.
bool ScriptedUi::AllAnswered() const
{
    return FMessages.isEmpty() && FOpens.isEmpty() && FSaves.isEmpty() && FModals.isEmpty() &&
           FReconciles.isEmpty();
}

ModalResult ScriptedUi::MessageDlg(const QString &text, MsgDlgType, MsgDlgButtons, const QString &)
{
    FHistory.append({QStringLiteral("MessageDlg"), text, {}});
    if (FMessages.isEmpty()) {
        ADD_FAILURE() << "unscripted message: " << text.toStdString();
        return ModalResult::Cancel;
    }
    return FMessages.dequeue();
}

void ScriptedUi::ShowMessage(const QString &text)
{
    FHistory.append({QStringLiteral("ShowMessage"), text, {}});
}

std::optional<QStringList> ScriptedUi::OpenFiles(const FileDialogOptions &options)
{
    FHistory.append({QStringLiteral("OpenFiles"), options.Title, options});
    if (FOpens.isEmpty()) {
        ADD_FAILURE() << "unscripted open dialog: " << options.Title.toStdString();
        return std::nullopt;
    }
    return FOpens.dequeue();
}

std::optional<QString> ScriptedUi::SaveFile(const FileDialogOptions &options)
{
    FHistory.append({QStringLiteral("SaveFile"), options.Title, options});
    if (FSaves.isEmpty()) {
        ADD_FAILURE() << "unscripted save dialog: " << options.Title.toStdString();
        return std::nullopt;
    }
    return FSaves.dequeue();
}

ModalResult ScriptedUi::ShowModal(QObject *window)
{
    FHistory.append({QStringLiteral("ShowModal"), window ? window->objectName() : QString(), {}});
    if (FModals.isEmpty()) {
        ADD_FAILURE() << "unscripted modal window: "
                      << (window ? window->objectName().toStdString() : std::string("(null)"));
        return ModalResult::Cancel;
    }
    // The reply is a function that gets the window, so a script can work on it before giving the
    // result. It leaves the queue before it runs, so a nested modal window takes the next one.
    return FModals.dequeue()(window);
}

TReconcileAction ScriptedUi::ReconcileError(const ReconcileErrorInfo &info)
{
    FHistory.append({QStringLiteral("ReconcileError"), info.Message, {}});
    FLastReconcile = info;
    if (FReconciles.isEmpty()) {
        ADD_FAILURE() << "unscripted reconcile dialog: " << info.Message.toStdString();
        return TReconcileAction::raAbort;
    }
    return FReconciles.dequeue();
}

bool ScriptedUi::OpenDocument(const QString &pathOrUrl)
{
    // Nothing is opened; the request is recorded and reported as successful.
    FHistory.append({QStringLiteral("OpenDocument"), pathOrUrl, {}});
    return true;
}

} // namespace kferrox::test
