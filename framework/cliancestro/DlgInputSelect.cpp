/*
 * Builds a dialog with a radio group on the left and two stacked buttons at its right. There is no
 * layout manager: positions and sizes are computed from text widths, so the order of steps
 * matters. The group is filled and measured first, the buttons take their left edge from its
 * width, and the window size is fixed last. Showing the dialog and reading the choice are left to
 * the caller, which owns the result.
 */
#include "framework/cliancestro/DlgInputSelect.h"

#include "core/TextUtils.h"
#include "framework/cliancestro/TRadioGroup.h"

#include <QFontMetrics>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {
constexpr int kMargin = 8;
constexpr int kMinWidth = 287;
constexpr int kMinHeight = 102;
constexpr int kGroupWidth = 185;
constexpr int kGroupHeight = 24;
constexpr int kRowHeight = 28;
constexpr int kTextPadding = 32; // the radio mark and the frame beside a text
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
} // namespace

std::unique_ptr<QDialog> CrearDlgInputSelect(QWidget *owner, const QString &aCaption,
                                             const QStringList &aOptions, const QString &aGroupCaption,
                                             int aDefault)
{
    // A parented dialog opens centred on its owner window.
    auto dialog = std::make_unique<QDialog>(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                                       Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setObjectName(u"dlgInputSelect"_s);
    const QString caption = Trim(aCaption);
    dialog->setWindowTitle(caption);
    // Widths are taken in the dialog's font, so the dialog has to exist before anything is
    // measured.
    const QFontMetrics metrics(dialog->font());
    const int captionWidth = metrics.horizontalAdvance(caption);

    // The group and the buttons are children of the dialog, which deletes them with itself.
    auto *group = new TRadioGroup(dialog.get());
    // InputOptionSelect finds the group by this name; if the two differ, it returns -1 whatever
    // the user chose.
    group->setObjectName(u"rdgTipSele"_s);
    const QString groupCaption =
        Trim(aGroupCaption).isEmpty() ? u"Seleccione una opción"_s : Trim(aGroupCaption);
    group->setTitle(groupCaption);
    int groupWidth = kGroupWidth;
    int groupHeight = kGroupHeight;
    groupWidth = std::max(groupWidth, metrics.horizontalAdvance(groupCaption) + kTextPadding);
    groupWidth = std::max(groupWidth, captionWidth);
    for (qsizetype k = 0; k < aOptions.size(); ++k) {
        const QString option = Trim(aOptions[k]);
        group->AddItem(option);
        // Three options give 84; with no options the height stays at kGroupHeight.
        groupHeight = kRowHeight * static_cast<int>(k + 1);
        groupWidth = std::max(groupWidth, metrics.horizontalAdvance(option) + kTextPadding);
    }
    group->setGeometry(kMargin, kMargin, groupWidth, groupHeight);
    // A default outside the options, such as -1, leaves the group with nothing checked.
    if (aDefault >= 0 && aDefault < aOptions.size())
        group->SetItemIndex(aDefault);

    const int buttonsLeft = kMargin + groupWidth + kMargin;
    auto *ok = new QPushButton(u"Aceptar"_s, dialog.get());
    ok->setObjectName(u"btnOk"_s);
    ok->setDefault(true);
    ok->setGeometry(buttonsLeft, kMargin, kButtonWidth, kButtonHeight);
    auto *cancel = new QPushButton(u"Cancelar"_s, dialog.get());
    cancel->setObjectName(u"btnCancel"_s);
    cancel->setGeometry(buttonsLeft, kMargin + kButtonHeight + kMargin, kButtonWidth, kButtonHeight);
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);
    QWidget::setTabOrder(group, ok);
    QWidget::setTabOrder(ok, cancel);

    // Two options need 8 + 56 + 8 = 72, so the minimum of 102 applies; four need 128 and the
    // window grows.
    const int height = std::max(kMinHeight, kMargin + groupHeight + kMargin);
    // The three margins lie left of the group, between it and the buttons, and right of the
    // buttons. The narrowest group needs 185 + 75 + 24 = 284, just under the minimum of 287.
    const int width = std::max({kMinWidth, captionWidth + 64, groupWidth + kButtonWidth + 3 * kMargin});
    dialog->setFixedSize(width, height);
    return dialog;
}

} // namespace kferrox
