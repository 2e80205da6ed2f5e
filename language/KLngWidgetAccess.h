#pragma once
// The language component's view of Qt's widgets: which widget property stands for the
// platform's Caption, Hint, Items, ItemIndex and a label's focus control. What a
// component publishes under the platform's names wins over this mapping.

#include "language/KLngPropertyAccess.h"

namespace kferrox {

class TKLngWidgetAccess : public TKLngPropertyAccess {
public:
    std::optional<QString> Caption(const QObject *x) const override;
    void SetCaption(QObject *x, const QString &value) const override;
    std::optional<QString> Hint(const QObject *x) const override;
    void SetHint(QObject *x, const QString &value) const override;
    std::optional<QStringList> ItemList(const QObject *x) const override;
    void SetItemLine(QObject *x, int line, const QString &value) const override;
    std::optional<int> ItemIndex(const QObject *x) const override;
    void SetItemIndex(QObject *x, int value) const override;
    QObject *LabelFocusControl(const QObject *x) const override;
    // A grid over a dataset's table model shows that dataset's fields.
    QObject *DataSetOf(const QObject *x) const override;
};

// Stateless, shared by every language component of the windows.
const TKLngPropertyAccess &LngWidgetAccess();

} // namespace kferrox
