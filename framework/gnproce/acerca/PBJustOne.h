#pragma once
// The single-instance guard of the process window. When the window it watches is first
// shown it counts the top-level windows of the application whose class and title equal that
// window's: at creation the descendant has set neither yet.
// A host process loads the module once (a second load answers the same window), so a
// further instance is not refused here; the count is there for hosts that want to know.

#include <QObject>
#include <QString>

class QWidget;

namespace kferrox {

class TPBJustOne : public QObject {
    Q_OBJECT
public:
    explicit TPBJustOne(QWidget *owner);

    // Windows counted at the first show, the watched one included; 0 before it.
    int Instancias() const { return FInstancias; }
    // Counts again, now.
    int Contar() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *FOwner;
    int FInstancias = 0;
    bool FContado = false;
};

} // namespace kferrox
