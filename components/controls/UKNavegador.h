#pragma once
// The record navigator: twelve buttons (first, prior, next, last, insert, delete, edit, post,
// cancel, refresh, apply updates, cancel updates) over the dataset of a data source, enabled
// as the dataset's position and state allow.

#include "data/dataset/SDataSource.h"
#include "data/dataset/TDataSet.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QToolButton;

namespace kferrox {

class UiServices;

enum class TNavigateBtn {
    nbFirst,
    nbPrior,
    nbNext,
    nbLast,
    nbInsert,
    nbDelete,
    nbEdit,
    nbPost,
    nbCancel,
    nbRefresh,
    nbApplyUpdates,
    nbCancelUpdates
};
inline constexpr int kBotonesNavegador = 12;

class TKNavegador : public QWidget {
    Q_OBJECT
public:
    TKNavegador(QWidget *owner, UiServices &ui);

    SDataSource *DataSource() const { return FDataSource; }
    void SetDataSource(SDataSource *value);
    // Asks before deleting (the platform's default).
    bool ConfirmDelete() const { return FConfirmDelete; }
    void SetConfirmDelete(bool value) { FConfirmDelete = value; }

    QToolButton *Boton(TNavigateBtn boton) const { return FBotones[size_t(boton)]; }
    void BtnClick(TNavigateBtn boton);

    static QString Hint(TNavigateBtn boton);
    static QString NombreImagen(TNavigateBtn boton); // the picture name of the button

private:
    void Enlazar();
    void ActualizarBotones();

    UiServices &FUi;
    QPointer<SDataSource> FDataSource;
    QPointer<TDataSet> FDataSet;
    bool FConfirmDelete = true;
    std::array<QToolButton *, kBotonesNavegador> FBotones{};
    QList<QMetaObject::Connection> FConexiones;
};

} // namespace kferrox
