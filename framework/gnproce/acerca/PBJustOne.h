#pragma once
// The single-instance guard of the process window. At its creation it counts the top-level
// windows of the application whose class and title equal those of the window it watches.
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

    // Windows counted at creation, the watched one included when it was already a window.
    int Instancias() const { return FInstancias; }
    // Counts again, now.
    int Contar() const;

private:
    QWidget *FOwner;
    int FInstancias = 0;
};

} // namespace kferrox
