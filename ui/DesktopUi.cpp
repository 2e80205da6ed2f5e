#include "ui/DesktopUi.h"

#include "core/ScopedCount.h"
#include "ui/DialogoArchivos.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace kferrox {

namespace {

// One row ties a flag of the caller's mask to the Qt button that shows it and the result it gives.
struct ButtonMap {
    MsgDlgButton Ours;
    QMessageBox::StandardButton Qt;
    ModalResult Result;
};

// MessageDlg scans this table in order, once to add buttons and once to decode the pressed one.
// mbAll and mbYesToAll share Qt's YesToAll button, so the order matters: a mask with both flags
// shows one button and answers All, the earlier row.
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

// Custom leaves the switch and ends with no icon, as would a value outside the enum.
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

// The reconcile-error dialog: what the server refused, each field's values, and the
// action to take. Rejecting it (Cancel, Esc, closing) means raAbort.
class TReconcileErrorDialog : public QDialog {
public:
    // Builds the widgets first and fills the grid last, because FillGrid reads the grid and both
    // check boxes. Child widgets belong to the dialog through Qt's parent links, so nothing is
    // deleted by hand.
    TReconcileErrorDialog(const ReconcileErrorInfo &info, QWidget *parent) : QDialog(parent), FInfo(info)
    {
        setObjectName(QStringLiteral("ReconcileErrorForm"));
        setWindowTitle(info.DataSetName.isEmpty()
                           ? QStringLiteral("Error de actualización")
                           : QStringLiteral("Error de actualización - %1").arg(info.DataSetName));
        auto *layout = new QVBoxLayout(this);

        auto *form = new QFormLayout;
        auto *kind = new QLabel(UpdateKindName(info.UpdateKind), this);
        kind->setObjectName(QStringLiteral("lblUpdateType"));
        form->addRow(QStringLiteral("Tipo de actualización:"), kind);
        auto *message = new QPlainTextEdit(info.Message, this);
        message->setObjectName(QStringLiteral("memErrorMessage"));
        message->setReadOnly(true);
        // Caps the message box at about four text lines so the grid gets the remaining height;
        // with a line spacing of 16 the limit is 16 * 4 + 12 = 76 pixels. Longer messages scroll.
        message->setMaximumHeight(message->fontMetrics().lineSpacing() * 4 + 12);
        form->addRow(QStringLiteral("Mensaje de error:"), message);
        layout->addLayout(form);

        FGrid = new QTableWidget(0, 4, this);
        FGrid->setObjectName(QStringLiteral("grdFields"));
        FGrid->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Valor modificado"),
                                          QStringLiteral("Valor en conflicto"),
                                          QStringLiteral("Valor original")});
        FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
        FGrid->verticalHeader()->hide();
        FGrid->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(FGrid, 1);

        auto *filters = new QHBoxLayout;
        FConflictsOnly = new QCheckBox(QStringLiteral("Mostrar solo los campos en conflicto"), this);
        FConflictsOnly->setObjectName(QStringLiteral("chkConflictsOnly"));
        FChangedOnly = new QCheckBox(QStringLiteral("Mostrar solo los campos modificados"), this);
        FChangedOnly->setObjectName(QStringLiteral("chkChangedOnly"));
        filters->addWidget(FConflictsOnly);
        filters->addWidget(FChangedOnly);
        filters->addStretch();
        layout->addLayout(filters);
        // Either check box rebuilds the whole grid, since a row's visibility depends on both.
        connect(FConflictsOnly, &QCheckBox::toggled, this, [this] { FillGrid(); });
        connect(FChangedOnly, &QCheckBox::toggled, this, [this] { FillGrid(); });

        auto *actions = new QGroupBox(QStringLiteral("Acción"), this);
        actions->setObjectName(QStringLiteral("grpAction"));
        auto *actionLayout = new QHBoxLayout(actions);
        FActions = new QButtonGroup(this);
        struct Choice {
            TReconcileAction Action;
            const char16_t *Name;
            const char16_t *Caption;
            const char16_t *Hint;
        };
        static const Choice choices[] = {
            {TReconcileAction::raSkip, u"rbSkip", u"&Omitir",
             u"Deja el registro pendiente, sin enviarlo, y sigue con los demás"},
            {TReconcileAction::raAbort, u"rbAbort", u"&Abortar",
             u"Detiene la aplicación de cambios; los pendientes quedan sin enviar"},
            {TReconcileAction::raMerge, u"rbMerge", u"Co&mbinar",
             u"Toma los valores del servidor en los campos que usted no cambió y conserva sus cambios"},
            {TReconcileAction::raCorrect, u"rbCorrect", u"Co&rregir",
             u"Conserva el registro con sus valores para corregirlo y grabarlo de nuevo"},
            {TReconcileAction::raCancel, u"rbCancel", u"&Cancelar", u"Descarta sus cambios en este registro"},
            {TReconcileAction::raRefresh, u"rbRefresh", u"Re&frescar",
             u"Descarta sus cambios y toma el registro como está ahora en el servidor"},
        };
        for (const Choice &c : choices) {
            auto *button = new QRadioButton(QString::fromUtf16(c.Caption), actions);
            button->setObjectName(QString::fromUtf16(c.Name));
            button->setToolTip(QString::fromUtf16(c.Hint));
            // The enum value serves as the button id, which lets ChosenAction cast the checked id
            // straight back. raSkip is 0 and raRefresh 5, so no id collides with -1, which Qt
            // reserves for "none".
            FActions->addButton(button, int(c.Action));
            actionLayout->addWidget(button);
        }
        // Starting with one button checked in an exclusive group means there is a checked id from
        // here on, so ChosenAction has a valid action to return.
        FActions->button(int(TReconcileAction::raSkip))->setChecked(true);
        layout->addWidget(actions);

        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
        buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
        buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        // This Cancel button rejects the dialog and so ends as raAbort. The radio button with the
        // same caption is different: confirmed with Aceptar, it returns raCancel.
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);

        FillGrid();
        resize(640, 420);
    }

    // Meaningful only after the dialog was accepted; the checked id says nothing about whether the
    // user confirmed.
    TReconcileAction ChosenAction() const { return TReconcileAction(FActions->checkedId()); }

private:
    // Rebuilds the rows from FInfo under the current filters. With both boxes checked a field must
    // be changed and in conflict to appear; with neither, all fields do.
    void FillGrid()
    {
        // Dropping the rows also deletes their items, which the table owns.
        FGrid->setRowCount(0);
        for (const ReconcileFieldInfo &field : FInfo.Fields) {
            if ((FConflictsOnly->isChecked() && !field.InConflict) ||
                (FChangedOnly->isChecked() && !field.Changed))
                continue;
            const int row = FGrid->rowCount();
            FGrid->insertRow(row);
            // Builds one cell of the current row. Placeholders get the disabled text colour, and a
            // field in conflict is bold in all four columns.
            auto cell = [&](int column, const QString &text, bool placeholder) {
                auto *item = new QTableWidgetItem(text);
                if (placeholder)
                    item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
                if (field.InConflict) {
                    QFont bold = item->font();
                    bold.setBold(true);
                    item->setFont(bold);
                }
                FGrid->setItem(row, column, item);
            };
            cell(0, field.FieldName, false);
            // The flags decide what is shown, not the text, so a field changed to an empty value
            // appears blank rather than as a placeholder. A field changed from 3 to 5 without
            // conflict reads "5", "<Sin conflicto>", "3".
            cell(1, field.Changed ? field.Modified : QStringLiteral("<Sin cambios>"), !field.Changed);
            cell(2, field.InConflict ? field.Conflicting : QStringLiteral("<Sin conflicto>"),
                 !field.InConflict);
            cell(3, field.Original, false);
        }
        FGrid->resizeColumnsToContents();
    }

    // Held by value because FillGrid reads the fields again at each filter change.
    ReconcileErrorInfo FInfo;
    QTableWidget *FGrid = nullptr;
    QCheckBox *FConflictsOnly = nullptr;
    QCheckBox *FChangedOnly = nullptr;
    QButtonGroup *FActions = nullptr;
};

// A window closed without a result (Esc, the close box, QDialog::reject) answers Cancel,
// as a modal window of the platform does.
ModalResult ClosedWith(int result)
{
    // QDialog::Accepted is 1 and so becomes Ok, and done(6) becomes Yes. Other numbers are cast
    // unchecked, so windows must close with ModalResult values.
    return result == 0 ? ModalResult::Cancel : static_cast<ModalResult>(result);
}

} // namespace

ModalResult DesktopUi::MessageDlg(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                                  const QString &title)
{
    const ScopedCount enCurso(FEnCurso);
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
    const ScopedCount enCurso(FEnCurso);
    QMessageBox::information(FParent, QApplication::applicationDisplayName(), text);
}

std::optional<QStringList> DesktopUi::OpenFiles(const FileDialogOptions &options)
{
    const ScopedCount enCurso(FEnCurso);
    QFileDialog dialog(FParent, options.Title, options.InitialDir, options.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(options.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!options.FileName.isEmpty())
        dialog.selectFile(options.FileName);
    PrepararDialogoArchivos(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> DesktopUi::SaveFile(const FileDialogOptions &options)
{
    const ScopedCount enCurso(FEnCurso);
    QFileDialog dialog(FParent, options.Title, options.InitialDir, options.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(options.DefaultExt);
    if (!options.FileName.isEmpty())
        dialog.selectFile(options.FileName);
    if (!options.OverwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    PrepararDialogoArchivos(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

ModalResult DesktopUi::ShowModal(QObject *window)
{
    const ScopedCount enCurso(FEnCurso);
    if (auto *dialog = qobject_cast<QDialog *>(window))
        return ClosedWith(dialog->exec());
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
    return ClosedWith(widget->property("modalResult").toInt());
}

TReconcileAction DesktopUi::ReconcileError(const ReconcileErrorInfo &info)
{
    const ScopedCount enCurso(FEnCurso);
    TReconcileErrorDialog dialog(info, FParent);
    if (dialog.exec() != QDialog::Accepted)
        return TReconcileAction::raAbort;
    return dialog.ChosenAction();
}

void DesktopUi::ProcessPaintEvents()
{
    // User input stays queued for later, but timers and other events still run, so callers can be
    // re-entered from them.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool DesktopUi::OpenDocument(const QString &pathOrUrl)
{
    // An existing file wins over reading the text as an address. Its path is made absolute first,
    // so a relative name resolves against the current directory.
    const QUrl url = QFileInfo::exists(pathOrUrl)
                         ? QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath())
                         : QUrl::fromUserInput(pathOrUrl);
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace kferrox
