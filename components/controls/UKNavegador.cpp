/*
 * Lays out a row of tool buttons and turns each click into a call on the bound dataset. The
 * numeric value of TNavigateBtn is the shared index of kBotones, FBotones and the table in
 * ActualizarBotones, so their orders must agree. SetDataSource listens to the source and Enlazar
 * to its dataset. Both lead to ActualizarBotones, which works out the enabled buttons afresh from
 * position, state and pending changes instead of tracking single events.
 */
#include "components/controls/UKNavegador.h"

#include "components/controls/ControlesDibujo.h"
#include "core/Errors.h"
#include "data/dataset/SDataSource.h"
#include "data/dataset/TClientDataSet.h"
#include "ui/UiServices.h"

#include <QToolButton>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

struct TBotonNavegador {
    const char16_t *Nombre; // object name, as the platform names its buttons
    const char16_t *Hint;
    const char16_t *Imagen;
};

// Entries follow TNavigateBtn: nbPost is 7 and finds "Aplicar" here. A new button needs the enum,
// the count, this table and the enabling table changed together, because C++ fills missing array
// entries with zeros without an error.
constexpr TBotonNavegador kBotones[kBotonesNavegador] = {
    {u"nbFirst", u"Primer Registro", u"PRIMERO"},
    {u"nbPrior", u"Anterior", u"ANTERIOR"},
    {u"nbNext", u"Siguiente", u"PROXIMO"},
    {u"nbLast", u"Último Registro", u"ULTIMO"},
    {u"nbInsert", u"Insertar", u"INSERTAR"},
    {u"nbDelete", u"Borrar", u"BORRAR"},
    {u"nbEdit", u"Editar", u"EDITAR"},
    {u"nbPost", u"Aplicar", u"APLICAR"},
    {u"nbCancel", u"Cancelar", u"CANCELAR"},
    {u"nbRefresh", u"Refrescar", u"REFRESCAR"},
    {u"nbApplyUpdates", u"Aplicar Cambios", u"APLICAR CAMBIOS"},
    {u"nbCancelUpdates", u"Cancelar Cambios", u"CANCELAR CAMBIOS"},
};

} // namespace

QString TKNavegador::Hint(TNavigateBtn boton)
{
    // The index is not checked, so the argument must be one of the enum's named values.
    return QString::fromUtf16(kBotones[int(boton)].Hint);
}

QString TKNavegador::NombreImagen(TNavigateBtn boton)
{
    return QString::fromUtf16(kBotones[int(boton)].Imagen);
}

TKNavegador::TKNavegador(QWidget *owner, UiServices &ui) : QWidget(owner), FUi(ui)
{
    for (int i = 0; i < kBotonesNavegador; ++i) {
        auto *boton = new QToolButton(this);
        boton->setObjectName(QString::fromUtf16(kBotones[i].Nombre));
        boton->setToolTip(QString::fromUtf16(kBotones[i].Hint));
        // Resources hold pictures for the first ten buttons only.
        boton->setIcon(IconoNavegador(u"dbn_%1"_s.arg(QString::fromUtf16(kBotones[i].Imagen))));
        boton->setIconSize(QSize(14, 14));
        // Buttons stand edge to edge: nbLast, index 3, starts at 72, and the twelve fill the fixed
        // width of 288.
        boton->setGeometry(24 * i, 0, 24, 18);
        boton->setAutoRaise(false);
        // A copy for each pass, captured by value; the loop counter would be gone by the time of a
        // click.
        const auto cual = TNavigateBtn(i);
        connect(boton, &QToolButton::clicked, this, [this, cual] { runGuarded([&] { BtnClick(cual); }); });
        FBotones[size_t(i)] = boton;
    }
    setFixedSize(24 * kBotonesNavegador, 18);
    // No source is set yet, so this first call disables the whole row.
    ActualizarBotones();
}

void TKNavegador::SetDataSource(SDataSource *value)
{
    if (FDataSource == value)
        return;
    if (FDataSource)
        disconnect(FDataSource, nullptr, this, nullptr);
    FDataSource = value;
    if (FDataSource) {
        connect(FDataSource, &SDataSource::DataSetChanged, this, [this] { Enlazar(); });
        // The dataset stays the same when the source is switched on or off, so the buttons are
        // refreshed without binding again.
        connect(FDataSource, &SDataSource::EnabledChanged, this, [this] { ActualizarBotones(); });
    }
    Enlazar();
}

void TKNavegador::Enlazar()
{
    for (const QMetaObject::Connection &c : std::as_const(FConexiones))
        disconnect(c);
    // Only the dataset's connections are kept here, so binding again does not drop those to the
    // source.
    FConexiones.clear();
    FDataSet = FDataSource ? FDataSource->DataSet() : nullptr;
    if (FDataSet) {
        const auto actualizar = [this] { ActualizarBotones(); };
        FConexiones = {connect(FDataSet, &TDataSet::DataSetChanged, this, actualizar),
                       connect(FDataSet, &TDataSet::CurrentChanged, this, actualizar),
                       connect(FDataSet, &TDataSet::StateChanged, this, actualizar),
                       connect(FDataSet, &TDataSet::RecordInserted, this, actualizar),
                       connect(FDataSet, &TDataSet::RecordRemoved, this, actualizar),
                       connect(FDataSet, &TDataSet::RecordChanged, this, actualizar)};
    }
    ActualizarBotones();
}

void TKNavegador::ActualizarBotones()
{
    const bool activo = FDataSet && FDataSet->Active() && FDataSource && FDataSource->Enabled();
    const TDataSetState estado = activo ? FDataSet->State() : TDataSetState::dsInactive;
    const bool editando = estado == TDataSetState::dsEdit || estado == TDataSetState::dsInsert;
    const bool navegar = activo && !editando;
    // True for an inactive or absent dataset as well. The two lines below test it first, which
    // keeps them from calling through a null pointer.
    const bool vacio = !activo || FDataSet->IsEmpty();
    // The record number is tested besides Bof(), so standing on record 1 counts as the start even
    // if Bof() is not set.
    const bool alPrincipio = vacio || FDataSet->Bof() || FDataSet->RecNo() <= 1;
    const bool alFinal = vacio || FDataSet->Eof() || FDataSet->RecNo() >= FDataSet->RecordCount();
    const auto *cliente = qobject_cast<TClientDataSet *>(FDataSet.data());
    // Other kinds of dataset fail the cast, which leaves both update buttons disabled.
    const bool cambios = activo && cliente && cliente->ChangeCount() > 0;

    // On record 3 of 3 while browsing, next and last are off, while first, prior, insert, delete,
    // edit and refresh are on. An empty active dataset still allows insert, but not delete or
    // edit. During an edit, post and cancel replace them.
    const bool habilitado[kBotonesNavegador] = {
        navegar && !alPrincipio,
        navegar && !alPrincipio,
        navegar && !alFinal,
        navegar && !alFinal,
        activo && !editando,
        navegar && !vacio,
        navegar && !vacio,
        editando,
        editando,
        navegar,
        cambios,
        cambios,
    };
    for (int i = 0; i < kBotonesNavegador; ++i)
        FBotones[size_t(i)]->setEnabled(habilitado[i]);
}

// Can be called directly, and then checks only that the dataset is active, not whether the button
// is enabled. Errors reach such a caller; a real click runs under runGuarded.
void TKNavegador::BtnClick(TNavigateBtn boton)
{
    if (!FDataSet || !FDataSet->Active())
        return;
    TDataSet &ds = *FDataSet;
    auto *cliente = qobject_cast<TClientDataSet *>(&ds);
    switch (boton) {
    case TNavigateBtn::nbFirst:
        ds.First();
        break;
    case TNavigateBtn::nbPrior:
        ds.Prior();
        break;
    case TNavigateBtn::nbNext:
        ds.Next();
        break;
    case TNavigateBtn::nbLast:
        ds.Last();
        break;
    case TNavigateBtn::nbInsert:
        ds.Insert();
        break;
    case TNavigateBtn::nbDelete:
        // With FConfirmDelete off the question is skipped by the short circuit; otherwise any
        // answer but yes keeps the record.
        if (!FConfirmDelete || FUi.MessageDlg(u"¿Borrar el registro?"_s, MsgDlgType::Confirmation,
                                              mbYes | mbNo) == ModalResult::Yes)
            ds.Delete();
        break;
    case TNavigateBtn::nbEdit:
        ds.Edit();
        break;
    case TNavigateBtn::nbPost:
        ds.Post();
        break;
    case TNavigateBtn::nbCancel:
        ds.Cancel();
        break;
    case TNavigateBtn::nbRefresh:
        // These last three actions exist for client datasets only and do nothing for another kind.
        if (cliente)
            cliente->Refresh();
        break;
    case TNavigateBtn::nbApplyUpdates:
        if (cliente)
            cliente->ApplyUpdates(-1);
        break;
    case TNavigateBtn::nbCancelUpdates:
        if (cliente)
            cliente->CancelUpdates();
        break;
    }
    // Covers calls after which the dataset sends no signal. An exception skips this line.
    ActualizarBotones();
}

} // namespace kferrox
