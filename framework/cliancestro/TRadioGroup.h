#pragma once
// The platform's radio group: a titled box of mutually exclusive options given as lines
// (Items) with the chosen one's index (ItemIndex, -1 for none). The options are laid out
// one per row, evenly over the box's height, as the platform does.

#include <QButtonGroup>
#include <QGroupBox>
#include <QList>
#include <QStringList>

class QRadioButton;

namespace kferrox {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex NOTIFY ItemIndexChanged)

public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    QStringList Items() const;
    // Keeps the choice while its index still names an option.
    void SetItems(const QStringList &value);
    void AddItem(const QString &text);
    int Count() const { return static_cast<int>(FButtons.size()); }
    QRadioButton *Button(int index) const { return FButtons.value(index); }

    int ItemIndex() const;
    // An index outside the options chooses none.
    void SetItemIndex(int value);

signals:
    void ItemIndexChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void ArrangeButtons();

    QButtonGroup FGroup;
    QList<QRadioButton *> FButtons;
};

} // namespace kferrox
