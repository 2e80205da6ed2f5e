/*
 * Counts the application's top-level widgets whose class name and title equal those of the owner's
 * window; the constructor stores the first count, and Contar answers zero when there is no owner.
 */
#include "framework/gnproce/acerca/PBJustOne.h"

#include <QApplication>
#include <QWidget>

namespace kferrox {

TPBJustOne::TPBJustOne(QWidget *owner) : QObject(owner), FOwner(owner)
{
    setObjectName(QStringLiteral("PBJustOne1"));
    FInstancias = Contar();
}

int TPBJustOne::Contar() const
{
    if (!FOwner)
        return 0;
    const QWidget *ventana = FOwner->window();
    int cuenta = 0;
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), ventana->metaObject()->className()) == 0 &&
            w->windowTitle() == ventana->windowTitle())
            ++cuenta;
    return cuenta;
}

} // namespace kferrox
