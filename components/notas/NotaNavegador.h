#pragma once
// The record navigator of the notes window: first, prior, next, last, insert, delete, edit,
// save and cancel over one dataset, each button enabled when its action applies. A click runs
// the action inside the guard, so a refused save reaches the application's error display.

#include "data/dataset/TDataSet.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QToolButton;

namespace kferrox {

class TNotaNavegador : public QWidget {
    Q_OBJECT
public:
    enum TBoton : unsigned {
        nbFirst = 1u << 0,
        nbPrior = 1u << 1,
        nbNext = 1u << 2,
        nbLast = 1u << 3,
        nbInsert = 1u << 4,
        nbDelete = 1u << 5,
        nbEdit = 1u << 6,
        nbPost = 1u << 7,
        nbCancel = 1u << 8,
    };
    using TBotones = unsigned;
    static constexpr TBotones kTodos = 0x1ffu;

    explicit TNotaNavegador(QWidget *parent = nullptr);

    TDataSet *DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet *value);
    TBotones VisibleButtons() const { return FVisibles; }
    void SetVisibleButtons(TBotones value);
    // Buttons refused whatever the state (a list that must not change while its note is edited).
    void SetBloqueados(TBotones value);

    QToolButton *Boton(TBoton button) const;
    // Runs the button's action as a click does (the guard included).
    void BtnClick(TBoton button);

    // Runs before the action; returning false stops it.
    std::function<bool(TBoton)> BeforeAction;

    void Actualizar();

private:
    void Ejecutar(TBoton button);

    QPointer<TDataSet> FDataSet;
    QList<QToolButton *> FBotones; // in the order of TBoton
    TBotones FVisibles = kTodos;
    TBotones FBloqueados = 0;
};

} // namespace kferrox
