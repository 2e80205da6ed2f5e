// The class-level services of the client window ancestor: control trees, page controls,
// centring, substrings and variant arrays.

#include "framework/cliancestro/UCliAncestro.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBox>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

// Qt widgets made of inner widgets of their own: their parts are not the form's controls.
bool IsCompositeLeaf(const QWidget *w)
{
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           (qobject_cast<const QAbstractScrollArea *>(w) && !qobject_cast<const QScrollArea *>(w)) ||
           qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLabel *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSlider *>(w) ||
           qobject_cast<const QProgressBar *>(w) || qobject_cast<const QTabBar *>(w) ||
           qobject_cast<const QCalendarWidget *>(w);
}

// The controls placed on a control, as the platform lists them.
QList<QWidget *> ChildControls(QWidget *w)
{
    QList<QWidget *> children;
    if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
        for (int i = 0; i < tabs->count(); ++i)
            children << tabs->widget(i);
    } else if (auto *stack = qobject_cast<QStackedWidget *>(w)) {
        for (int i = 0; i < stack->count(); ++i)
            children << stack->widget(i);
    } else if (auto *box = qobject_cast<QToolBox *>(w)) {
        for (int i = 0; i < box->count(); ++i)
            children << box->widget(i);
    } else if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
        if (scroll->widget())
            children << scroll->widget();
    } else if (!IsCompositeLeaf(w)) {
        const QList<QWidget *> direct = w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : direct)
            if (!child->isWindow() && !child->objectName().startsWith(u"qt_"))
                children << child;
    }
    return children;
}

// Labels are drawn on their parent, as the platform's graphic controls: they are only
// enabled or disabled.
bool IsWindowedControl(const QWidget *w)
{
    return !qobject_cast<const QLabel *>(w);
}

// The platform's Color: the background of an input, or of a panel.
void SetControlColor(QWidget *w, const QColor &color)
{
    if (const int index = w->metaObject()->indexOfProperty("Color"); index >= 0) {
        w->metaObject()->property(index).write(w, color);
        return;
    }
    QPalette::ColorRole role;
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w) ||
        qobject_cast<QAbstractItemView *>(w) || qobject_cast<QTextEdit *>(w) ||
        qobject_cast<QPlainTextEdit *>(w))
        role = QPalette::Base;
    else if (!IsCompositeLeaf(w) && !qobject_cast<QTabWidget *>(w))
        role = QPalette::Window;
    else
        return;
    QPalette palette = w->palette();
    palette.setColor(role, color);
    w->setPalette(palette);
    if (role == QPalette::Window)
        w->setAutoFillBackground(true);
}

void Propagate(QWidget *control, bool value, const QColor &enabled, const QColor &disabled)
{
    const QList<QWidget *> children = ChildControls(control);
    for (QWidget *child : children) {
        if (IsWindowedControl(child))
            Propagate(child, value, enabled, disabled);
        else
            child->setEnabled(value);
    }
    control->setEnabled(value);
    const QColor &color = value ? enabled : disabled;
    if (color.isValid())
        SetControlColor(control, color);
}

// Hiding the current tab makes Qt choose another; the page stays the one it was.
void SetTabVisibleKeepingPage(QTabWidget *tabs, int index, bool visible)
{
    const int current = tabs->currentIndex();
    tabs->setTabVisible(index, visible);
    if (current >= 0 && tabs->currentIndex() != current)
        tabs->setCurrentIndex(current);
}

} // namespace

void TFrmCliAncestro::PropagateEnable(QWidget *pControl, bool Value, const QColor &aClEnabled,
                                      const QColor &aClDisabled)
{
    if (pControl)
        Propagate(pControl, Value, aClEnabled, aClDisabled);
}

void TFrmCliAncestro::PropagateEnable(const QList<QWidget *> &pControls, bool Value, const QColor &aClEnabled,
                                      const QColor &aClDisabled)
{
    for (QWidget *control : pControls)
        PropagateEnable(control, Value, aClEnabled, aClDisabled);
}

// The platform asks for composited (flicker-free) painting first; Qt paints through a
// back buffer already.
void TFrmCliAncestro::SetPageControlTab(QTabWidget *aPageControl, int aPageIndex, bool ActivePageTabVisible,
                                        bool HideTabs)
{
    if (!aPageControl)
        return;
    const int count = aPageControl->count();
    if (HideTabs)
        for (int i = 0; i < count; ++i)
            SetTabVisibleKeepingPage(aPageControl, i, false);
    if (aPageIndex >= 0 && aPageIndex < count)
        aPageControl->setCurrentIndex(aPageIndex);
    if (aPageControl->currentIndex() >= 0)
        SetTabVisibleKeepingPage(aPageControl, aPageControl->currentIndex(), ActivePageTabVisible);
    // A tab bar without tabs takes no room, as a page control whose tabs are all hidden.
    bool anyTab = false;
    for (int i = 0; i < count; ++i)
        anyTab = anyTab || aPageControl->isTabVisible(i);
    aPageControl->tabBar()->setVisible(anyTab);
}

void TFrmCliAncestro::CenterControl(QWidget *aControl, const QWidget *aParent, bool doVertical)
{
    if (!aControl || !aParent)
        return;
    const int left = aParent->width() / 2 - aControl->width() / 2;
    const int top = doVertical ? aParent->height() / 2 - aControl->height() / 2 : aControl->y();
    aControl->move(left, top);
}

QString TFrmCliAncestro::CopyFromTo(const QString &S, const QString &A, const QString &B, bool IncludeAB)
{
    // Positions count from 1; 0 means the marker is not in S (an empty marker never is).
    auto position = [&S](const QString &marker, qsizetype from) {
        return marker.isEmpty() ? 0 : S.indexOf(marker, from) + 1;
    };
    QString a = A;
    QString b = B;
    qsizetype start;
    qsizetype end;
    if (A == u"[BOF]") {
        start = 1;
        a.clear();
    } else {
        start = position(A, 0);
    }
    if (B == u"[EOF]") {
        end = S.size() + 1;
        b.clear();
    } else {
        // B is looked for after A, so "x=1;y=2;" between "y=" and ";" gives "2", and a text
        // quoted with the same marker on both sides gives what is inside.
        end = start == 0 ? 0 : position(B, start - 1 + a.size());
    }
    if (start == 0 || end == 0)
        return QString();
    const qsizetype from = IncludeAB ? start : start + a.size();
    const qsizetype count = IncludeAB ? end + b.size() - start : end - from;
    return count > 0 ? S.mid(from - 1, count) : QString();
}

Variant TFrmCliAncestro::ValOfVarArray(const Variant &Value, int ValIndex, const Variant &DefaultValue)
{
    Variant result;
    if (!DefaultValue.IsEmptyOrNull())
        result = DefaultValue;
    if (Value.IsArray() && ValIndex >= 0 && Value.ArrayHighBound() >= ValIndex &&
        !Value[ValIndex].IsEmptyOrNull())
        result = Value[ValIndex];
    return result;
}

} // namespace kferrox
