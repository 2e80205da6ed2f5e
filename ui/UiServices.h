#pragma once
// The one seam through which windows and components ask the user something. Windows never
// call QMessageBox, QFileDialog or exec() themselves: the desktop implementation (DesktopUi)
// shows real dialogs, the scripted one in the tests answers from a queue. The interface uses
// Qt Core types only, so engine code that must ask (reconcile errors) stays free of Widgets.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kferrox {

// The platform's modal results, with their values.
enum class ModalResult {
    None = 0,
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
    All = 8,
    NoToAll = 9,
    YesToAll = 10,
    Close = 11
};

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

enum MsgDlgButton : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbClose = 1u << 10,
};
using MsgDlgButtons = unsigned;

// What a remote dataset was doing with a record when the server refused it, and what the
// user chooses to do about it (in the platform's order).
enum class TUpdateKind { ukModify, ukInsert, ukDelete };
enum class TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };
QString UpdateKindName(TUpdateKind kind); // as the reconcile dialog shows it

struct ReconcileFieldInfo {
    QString FieldName;
    QString Modified;    // the value the client sent; empty when unchanged
    QString Conflicting; // the server's current value; empty when unknown
    QString Original;    // the value as fetched
    bool Changed = false;
    bool InConflict = false;
};

struct ReconcileErrorInfo {
    QString DataSetName;
    TUpdateKind UpdateKind = TUpdateKind::ukModify;
    QString Message;
    QList<ReconcileFieldInfo> Fields;
};

struct FileDialogOptions {
    QString Title;
    QString InitialDir;
    QString FileName;            // proposed name (save) or preselected file (open)
    QString Filter;              // Qt form: "Texto (*.txt);;Todos (*)"
    QString DefaultExt;          // without the dot
    bool MultiSelect = false;    // open only
    bool OverwritePrompt = true; // save only
};

class UiServices {
public:
    virtual ~UiServices() = default;

    // MessageDlg / Application.MessageBox: the button the user pressed.
    virtual ModalResult MessageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                                   const QString &title = QString()) = 0;
    virtual void ShowMessage(const QString &text) = 0;

    // File pickers: std::nullopt when the user cancels.
    virtual std::optional<QStringList> OpenFiles(const FileDialogOptions &options) = 0;
    virtual std::optional<QString> SaveFile(const FileDialogOptions &options) = 0;

    // ShowModal for a window built by the caller (a QDialog or any top-level QWidget,
    // passed as QObject so engine code can hold the seam). Returns the modal result; a window
    // closed without one (Escape, the close box) answers Cancel, as on the platform.
    virtual ModalResult ShowModal(QObject *window) = 0;

    // How many of this seam's dialogs are waiting for the user now: their callers are still
    // running below them (an unload must not release those callers' windows yet).
    virtual int DialogosEnCurso() const { return 0; }

    // Lets long synchronous work repaint the windows without taking user input.
    virtual void ProcessPaintEvents() = 0;

    // Opens a file or an address with the desktop's default application ("with the shell").
    // False when nothing could open it; the caller tells the user.
    virtual bool OpenDocument(const QString &pathOrUrl) = 0;

    // The reconcile-error dialog: shows the refused record and returns the chosen action.
    // Closing it without confirming means raAbort, which is also what a seam that cannot
    // ask answers.
    virtual TReconcileAction ReconcileError(const ReconcileErrorInfo &info);
};

} // namespace kferrox
