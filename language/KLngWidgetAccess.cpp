/*
 * Maps Qt's widgets and actions onto the caption, hint, line list, selection, label target and
 * dataset that the translator asks for. The text and selection methods ask the base class first
 * and try Qt classes one by one only when it finds no published property. Each setter repeats its
 * getter's test and order, so a text is written back where it was read. The label and dataset
 * lookups go the other way, Qt class first and base class last. Objects that fit no case give
 * nullopt or null on reading and are left alone on writing.
 */
#include "language/KLngWidgetAccess.h"

#include "data/dataset/TDataSet.h"
#include "data/dataset/TDataSetTableModel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>

namespace kferrox {

namespace {

// A page of a tab widget: its caption is the tab's text.
QTabWidget *TabOf(const QObject *x, int *index)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so a page's parent is the stack and
    // its grandparent the tab widget. Any other ancestry gives null.
    const auto *page = qobject_cast<const QWidget *>(x);
    auto *stack = page ? qobject_cast<QStackedWidget *>(page->parentWidget()) : nullptr;
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return nullptr;
    *index = tabs->indexOf(const_cast<QWidget *>(page));
    // indexOf gives -1 for a widget in the stack that is no page, so *index may be used only when
    // the result is not null.
    return *index < 0 ? nullptr : tabs;
}

} // namespace

const TKLngPropertyAccess &LngWidgetAccess()
{
    // Built on the first call, so callers that run during static initialisation still get a
    // constructed object.
    static const TKLngWidgetAccess access;
    return access;
}

std::optional<QString> TKLngWidgetAccess::Caption(const QObject *x) const
{
    // A published caption that is empty still ends the search; only nullopt moves on to the Qt
    // classes.
    if (auto published = TKLngPropertyAccess::Caption(x))
        return published;
    if (const auto *button = qobject_cast<const QAbstractButton *>(x))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(x))
        return label->text();
    if (const auto *group = qobject_cast<const QGroupBox *>(x))
        return group->title();
    if (const auto *menu = qobject_cast<const QMenu *>(x))
        return menu->title();
    if (const auto *action = qobject_cast<const QAction *>(x))
        return action->text();
    // The specific classes come first: a page that is itself a QGroupBox gives its own title, not
    // the tab's text.
    int index = -1;
    if (QTabWidget *tabs = TabOf(x, &index))
        return tabs->tabText(index);
    // A plain child widget has no caption and ends in nullopt, which tells the caller to skip it.
    if (const auto *widget = qobject_cast<const QWidget *>(x); widget && widget->isWindow())
        return widget->windowTitle();
    return std::nullopt;
}

void TKLngWidgetAccess::SetCaption(QObject *x, const QString &value) const
{
    // The value read is dropped; the call only tests whether the property exists.
    if (TKLngPropertyAccess::Caption(x))
        return TKLngPropertyAccess::SetCaption(x, value);
    if (auto *button = qobject_cast<QAbstractButton *>(x))
        return button->setText(value);
    if (auto *label = qobject_cast<QLabel *>(x))
        return label->setText(value);
    if (auto *group = qobject_cast<QGroupBox *>(x))
        return group->setTitle(value);
    if (auto *menu = qobject_cast<QMenu *>(x))
        return menu->setTitle(value);
    if (auto *action = qobject_cast<QAction *>(x))
        return action->setText(value);
    int index = -1;
    if (QTabWidget *tabs = TabOf(x, &index))
        return tabs->setTabText(index, value);
    if (auto *widget = qobject_cast<QWidget *>(x); widget && widget->isWindow())
        widget->setWindowTitle(value);
}

// An action's tool tip falls back to its text, so its hint is the status tip.
std::optional<QString> TKLngWidgetAccess::Hint(const QObject *x) const
{
    if (auto published = TKLngPropertyAccess::Hint(x))
        return published;
    if (const auto *action = qobject_cast<const QAction *>(x))
        return action->statusTip();
    if (const auto *widget = qobject_cast<const QWidget *>(x))
        return widget->toolTip();
    return std::nullopt;
}

void TKLngWidgetAccess::SetHint(QObject *x, const QString &value) const
{
    if (TKLngPropertyAccess::Hint(x))
        return TKLngPropertyAccess::SetHint(x, value);
    if (auto *action = qobject_cast<QAction *>(x)) {
        // Hint reads the status tip, but both tips are written, so the text shown over a tool
        // button follows the translation too.
        action->setStatusTip(value);
        action->setToolTip(value);
        return;
    }
    if (auto *widget = qobject_cast<QWidget *>(x))
        widget->setToolTip(value);
}

std::optional<QStringList> TKLngWidgetAccess::ItemList(const QObject *x) const
{
    if (auto published = TKLngPropertyAccess::ItemList(x))
        return published;
    // An empty combo box or list gives an empty list, not nullopt, which is kept for objects
    // without lines.
    QStringList lines;
    if (const auto *combo = qobject_cast<const QComboBox *>(x)) {
        for (int i = 0; i < combo->count(); ++i)
            lines << combo->itemText(i);
        return lines;
    }
    if (const auto *list = qobject_cast<const QListWidget *>(x)) {
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }
    return std::nullopt;
}

void TKLngWidgetAccess::SetItemLine(QObject *x, int line, const QString &value) const
{
    if (TKLngPropertyAccess::ItemList(x))
        return TKLngPropertyAccess::SetItemLine(x, line, value);
    if (auto *combo = qobject_cast<QComboBox *>(x))
        return combo->setItemText(line, value);
    // item() gives null for a line out of range, so such a write is dropped; QComboBox ignores a
    // bad index itself.
    if (auto *list = qobject_cast<QListWidget *>(x); list && list->item(line))
        list->item(line)->setText(value);
}

std::optional<int> TKLngWidgetAccess::ItemIndex(const QObject *x) const
{
    if (auto published = TKLngPropertyAccess::ItemIndex(x))
        return published;
    // Both classes give -1 when nothing is selected, and that is still a value.
    if (const auto *combo = qobject_cast<const QComboBox *>(x))
        return combo->currentIndex();
    if (const auto *list = qobject_cast<const QListWidget *>(x))
        return list->currentRow();
    return std::nullopt;
}

void TKLngWidgetAccess::SetItemIndex(QObject *x, int value) const
{
    if (TKLngPropertyAccess::ItemIndex(x))
        return TKLngPropertyAccess::SetItemIndex(x, value);
    // -1 is accepted as well and clears the selection, so a remembered empty selection can be put
    // back.
    if (auto *combo = qobject_cast<QComboBox *>(x))
        return combo->setCurrentIndex(value);
    if (auto *list = qobject_cast<QListWidget *>(x))
        list->setCurrentRow(value);
}

QObject *TKLngWidgetAccess::LabelFocusControl(const QObject *x) const
{
    // A QLabel ends the search even without a buddy, so null here means a label that points to no
    // control.
    if (const auto *label = qobject_cast<const QLabel *>(x))
        return label->buddy();
    return TKLngPropertyAccess::LabelFocusControl(x);
}

QObject *TKLngWidgetAccess::DataSetOf(const QObject *x) const
{
    // A view without a model, or with a model of another class such as a proxy, falls through to
    // the base lookup.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(x))
        if (const auto *model = qobject_cast<const TDataSetTableModel *>(view->model()))
            return model->DataSet();
    return TKLngPropertyAccess::DataSetOf(x);
}

} // namespace kferrox
