#include "framework/gnproce/acerca/PBJustOne.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace kferrox {

TPBJustOne::TPBJustOne(QWidget *owner) : QObject(owner), FOwner(owner)
{
    setObjectName(QStringLiteral("PBJustOne1"));
    if (FOwner)
        FOwner->installEventFilter(this);
}

bool TPBJustOne::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FOwner && event->type() == QEvent::Show && !FContado) {
        FContado = true;
        FInstancias = Contar();
    }
    return QObject::eventFilter(watched, event);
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
