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

enum TNavigateBtn : unsigned {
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
using TNavigateBtns = unsigned;
constexpr TNavigateBtns kTodosLosBotones = 0x1ffu;

class TNotaNavegador : public QWidget {
    Q_OBJECT
public:
    explicit TNotaNavegador(QWidget *parent = nullptr);

    TDataSet *DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet *value);
    TNavigateBtns VisibleButtons() const { return FVisibles; }
    void SetVisibleButtons(TNavigateBtns value);
    // Buttons refused whatever the state (a list that must not change while its note is edited).
    void SetBloqueados(TNavigateBtns value);

    QToolButton *Boton(TNavigateBtn button) const;
    // Runs the button's action as a click does (the guard included).
    void BtnClick(TNavigateBtn button);

    // Runs before the action; returning false stops it.
    std::function<bool(TNavigateBtn)> BeforeAction;

    void Actualizar();

private:
    void Ejecutar(TNavigateBtn button);

    QPointer<TDataSet> FDataSet;
    QList<QToolButton *> FBotones; // in the order of TNavigateBtn
    TNavigateBtns FVisibles = kTodosLosBotones;
    TNavigateBtns FBloqueados = 0;
};

} // namespace kferrox
