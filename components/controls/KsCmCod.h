#pragma once
// A combo box whose items carry codes: line i of Codigos is the code of item i. The control never
// reads the codes itself; its users look them up by the item index.

#include <QComboBox>
#include <QStringList>

namespace kferrox {

class TKsCmbCodigo : public QComboBox {
    Q_OBJECT
public:
    explicit TKsCmbCodigo(QWidget *owner = nullptr);

    const QStringList &Codigos() const { return FCodigos; }
    void SetCodigos(const QStringList &value) { FCodigos = value; }
    // The code of the selected item; empty when none is selected or it has no code.
    QString CodigoActual() const { return FCodigos.value(currentIndex()); }

private:
    QStringList FCodigos;
};

} // namespace kferrox
