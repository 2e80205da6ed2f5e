/*
 * Builds a row of tool buttons and turns their clicks into dataset moves and edits. Signals of the
 * dataset lead to Actualizar, which derives from its state and position which buttons are enabled.
 * A click goes through BtnClick to Ejecutar, which checks the blocked set and BeforeAction before
 * acting, and the buttons are then worked out again. FBotones and kBotones share their index:
 * button i belongs to row i.
 */
#include "components/notas/NotaNavegador.h"

#include "components/notas/NotasGlyph.h"
#include "core/Errors.h"
#include "data/dataset/TDataSet.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace kferrox {

namespace {

// The texts are plain UTF-16 pointers, so the table can be a compile-time constant; the
// constructor turns them into QString.
struct BotonInfo {
    TNotaNavegador::TBoton Boton;
    const char16_t *Nombre;
    const char16_t *Ayuda;
};

// The rows give the order on screen. A new row also needs its bit in kTodos and a case in both
// Actualizar and Ejecutar.
constexpr BotonInfo kBotones[] = {
    {TNotaNavegador::nbFirst, u"BtnFirst", u"Primer registro"},
    {TNotaNavegador::nbPrior, u"BtnPrior", u"Registro anterior"},
    {TNotaNavegador::nbNext, u"BtnNext", u"Registro siguiente"},
    {TNotaNavegador::nbLast, u"BtnLast", u"Último registro"},
    {TNotaNavegador::nbInsert, u"BtnInsert", u"Insertar registro"},
    {TNotaNavegador::nbDelete, u"BtnDelete", u"Eliminar registro"},
    {TNotaNavegador::nbEdit, u"BtnEdit", u"Editar registro"},
    {TNotaNavegador::nbPost, u"BtnPost", u"Guardar cambios"},
    {TNotaNavegador::nbCancel, u"BtnCancel", u"Cancelar cambios"},
};

} // namespace

TNotaNavegador::TNotaNavegador(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (const BotonInfo &info : kBotones) {
        auto *boton = new QToolButton(this);
        boton->setObjectName(QString::fromUtf16(info.Nombre));
        boton->setToolTip(QString::fromUtf16(info.Ayuda));
        boton->setIcon(IconoNavegador(info.Boton));
        boton->setIconSize(QSize(16, 16));
        boton->setFixedSize(26, 24);
        const TBoton cual = info.Boton;
        connect(boton, &QToolButton::clicked, this, [this, cual] { BtnClick(cual); });
        layout->addWidget(boton);
        FBotones.append(boton);
    }
    layout->addStretch();
    // No dataset is set yet, so this leaves the buttons disabled.
    Actualizar();
}

// Compares for equality, so a mask of several bits finds no button and gives null.
QToolButton *TNotaNavegador::Boton(TBoton button) const
{
    for (int i = 0; i < FBotones.size(); ++i)
        if (kBotones[i].Boton == button)
            return FBotones[i];
    return nullptr;
}

void TNotaNavegador::SetDataSet(TDataSet *value)
{
    if (FDataSet == value)
        return;
    // Drops whatever connections run from the old dataset to this widget; otherwise its signals
    // would go on refreshing the buttons.
    if (FDataSet)
        disconnect(FDataSet, nullptr, this, nullptr);
    FDataSet = value;
    if (FDataSet) {
        connect(FDataSet, &TDataSet::DataSetChanged, this, &TNotaNavegador::Actualizar);
        connect(FDataSet, &TDataSet::CurrentChanged, this, &TNotaNavegador::Actualizar);
        connect(FDataSet, &TDataSet::StateChanged, this, &TNotaNavegador::Actualizar);
        connect(FDataSet, &TDataSet::RecordInserted, this, &TNotaNavegador::Actualizar);
        connect(FDataSet, &TDataSet::RecordRemoved, this, &TNotaNavegador::Actualizar);
    }
    Actualizar();
}

void TNotaNavegador::SetVisibleButtons(TBotones value)
{
    FVisibles = value;
    // Hiding only affects the screen: Ejecutar does not look at FVisibles, so code can still run a
    // hidden button's action through BtnClick.
    for (int i = 0; i < FBotones.size(); ++i)
        FBotones[i]->setVisible(FVisibles & kBotones[i].Boton);
    Actualizar();
}

void TNotaNavegador::SetBloqueados(TBotones value)
{
    FBloqueados = value;
    Actualizar();
}

void TNotaNavegador::Actualizar()
{
    // FDataSet is a QPointer, so a destroyed dataset reads as null and counts as inactive.
    const bool activo = FDataSet && FDataSet->Active();
    const bool editando = activo && (FDataSet->State() == TDataSetState::dsEdit ||
                                     FDataSet->State() == TDataSetState::dsInsert);
    // Without an active dataset this is true, and the two lines below then stop before they reach
    // the pointer.
    const bool vacio = !activo || FDataSet->IsEmpty();
    // The record number is tested besides Bof and Eof, so the buttons go off on the end record
    // itself: at record 1 of 5 First and Prior are disabled, at 5 of 5 Next and Last.
    const bool alInicio = vacio || FDataSet->Bof() || FDataSet->RecNo() <= 1;
    const bool alFinal = vacio || FDataSet->Eof() || FDataSet->RecNo() >= FDataSet->RecordCount();
    for (int i = 0; i < FBotones.size(); ++i) {
        bool habilitado = false;
        switch (kBotones[i].Boton) {
        case nbFirst:
        case nbPrior:
            habilitado = activo && !editando && !alInicio;
            break;
        case nbNext:
        case nbLast:
            habilitado = activo && !editando && !alFinal;
            break;
        // Inserting is possible in an empty dataset, while deleting and editing need a record.
        case nbInsert:
            habilitado = activo && !editando;
            break;
        case nbDelete:
        case nbEdit:
            habilitado = activo && !editando && !vacio;
            break;
        case nbPost:
        case nbCancel:
            habilitado = editando;
            break;
        }
        // A blocked button stays disabled even when the state would allow its action.
        FBotones[i]->setEnabled(habilitado && !(FBloqueados & kBotones[i].Boton));
    }
}

void TNotaNavegador::BtnClick(TBoton button)
{
    // The update follows the guard, so the buttons match the dataset also after an action that
    // failed or was stopped.
    runGuarded([&] { Ejecutar(button); });
    Actualizar();
}

void TNotaNavegador::Ejecutar(TBoton button)
{
    // The block is checked again because BtnClick can be called from code, where a disabled button
    // stops nothing.
    if (!FDataSet || (FBloqueados & button))
        return;
    // Without a handler the action goes ahead. The handler runs within BtnClick's guard, as the
    // action does.
    if (BeforeAction && !BeforeAction(button))
        return;
    switch (button) {
    case nbFirst:
        FDataSet->First();
        break;
    case nbPrior:
        FDataSet->Prior();
        break;
    case nbNext:
        FDataSet->Next();
        break;
    case nbLast:
        FDataSet->Last();
        break;
    case nbInsert:
        FDataSet->Insert();
        break;
    case nbDelete:
        FDataSet->Delete();
        break;
    case nbEdit:
        FDataSet->Edit();
        break;
    case nbPost:
        FDataSet->Post();
        break;
    case nbCancel:
        FDataSet->Cancel();
        break;
    }
}

} // namespace kferrox
