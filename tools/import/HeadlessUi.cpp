#include "tools/import/HeadlessUi.h"

#include "core/CommandLine.h"

namespace kferrox::tools {

ModalResult HeadlessUi::MessageDlg(const QString &text, MsgDlgType, MsgDlgButtons buttons, const QString &)
{
    cli::PrintError(FProgram, text);
    // The answer that lets the work go on without a choice nobody made.
    if (buttons & mbOK)
        return ModalResult::Ok;
    return (buttons & mbCancel) ? ModalResult::Cancel : ModalResult::No;
}

void HeadlessUi::ShowMessage(const QString &text)
{
    cli::PrintError(FProgram, text);
}

} // namespace kferrox::tools
