/*
 * Keeps one process-wide QPointer to a widget: SetVentana stores it, Ventana returns it and
 * MostrarAdmonTareas acts on it. When the widget is destroyed the QPointer turns null, so a later
 * call to show it simply returns.
 */
#include "framework/comandos/AdmonTareas.h"

#include <QPointer>
#include <QWidget>

namespace kferrox {

namespace {
QPointer<QWidget> &Guardada()
{
    static QPointer<QWidget> ventana;
    return ventana;
}
} // namespace

void TAdmonTareas::SetVentana(QWidget *pVentana)
{
    Guardada() = pVentana;
}

QWidget *TAdmonTareas::Ventana()
{
    return Guardada();
}

void TAdmonTareas::MostrarAdmonTareas()
{
    QWidget *ventana = Guardada();
    if (!ventana)
        return;
    if (ventana->isMinimized())
        ventana->showNormal();
    else
        ventana->show();
    ventana->raise();
    ventana->activateWindow();
    ventana->setFocus(Qt::OtherFocusReason);
}

} // namespace kferrox
