/*
 * Shows a list of texts as radio buttons inside a titled box and reports the chosen position. A
 * button's id in the QButtonGroup equals its position in the button list, which lets the checked
 * id serve as the item index. Adding items, resizing, and font or style changes all lead to the
 * same routine that places the rows.
 */
#include "framework/cliancestro/TRadioGroup.h"

#include <QEvent>
#include <QRadioButton>

namespace kferrox {

namespace {
constexpr int kSideMargin = 8;
} // namespace

TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent)
{
    FGroup.setExclusive(true);
    // Moving the choice toggles two buttons, the old one off and the new one on. Reacting only to
    // the checked one gives a single signal per move.
    connect(&FGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit ItemIndexChanged(ItemIndex());
    });
}

QStringList TRadioGroup::Items() const
{
    QStringList lines;
    for (const QRadioButton *button : FButtons)
        lines << button->text();
    return lines;
}

void TRadioGroup::SetItems(const QStringList &value)
{
    // Read before any button goes, since deleting the checked one also loses its id.
    const int chosen = ItemIndex();
    // Removing from the end keeps the remaining ids equal to their positions.
    while (FButtons.size() > value.size())
        delete FButtons.takeLast();
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (i < FButtons.size())
            FButtons[i]->setText(value[i]);
        else
            AddItem(value[i]);
    }
    // With option 2 chosen and the list cut to two texts, the index no longer exists and the
    // choice is cleared.
    SetItemIndex(chosen < Count() ? chosen : -1);
    ArrangeButtons();
}

void TRadioGroup::AddItem(const QString &text)
{
    auto *button = new QRadioButton(text, this);
    FGroup.addButton(button, static_cast<int>(FButtons.size()));
    FButtons.append(button);
    button->show();
    ArrangeButtons();
}

int TRadioGroup::ItemIndex() const
{
    return FGroup.checkedId();
}

void TRadioGroup::SetItemIndex(int value)
{
    if (value >= 0 && value < Count()) {
        FButtons[value]->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; let go of it to choose none.
    if (QAbstractButton *checked = FGroup.checkedButton()) {
        FGroup.setExclusive(false);
        checked->setChecked(false);
        FGroup.setExclusive(true);
        // Emitted by hand, because the toggle handler ignores buttons being unchecked.
        emit ItemIndexChanged(-1);
    }
}

void TRadioGroup::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
    ArrangeButtons();
}

void TRadioGroup::changeEvent(QEvent *event)
{
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        ArrangeButtons();
}

// Below the title, the height is shared evenly among the rows, the remainder split
// above and below.
void TRadioGroup::ArrangeButtons()
{
    if (FButtons.isEmpty())
        return;
    const int titleHeight = fontMetrics().height();
    const int rows = static_cast<int>(FButtons.size());
    // For a height of 84, a title of 16 and four rows, 63 is free: each row gets 15, and of the
    // remainder 3 one pixel goes above, so the first row starts at 18. The lower bounds keep sizes
    // valid when the box is too small.
    const int free = std::max(0, height() - titleHeight - 5);
    const int rowHeight = std::max(1, free / rows);
    const int top = titleHeight + 1 + (free % rows) / 2;
    const int width = std::max(1, this->width() - 2 * kSideMargin);
    for (int i = 0; i < rows; ++i)
        FButtons[i]->setGeometry(kSideMargin, top + i * rowHeight, width, rowHeight);
}

} // namespace kferrox
