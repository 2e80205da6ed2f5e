/*
 * Keeps the settings of a pick list on a flat button and passes the button itself to the capture
 * window for a run, watching the window, the server and the dataset without owning them, so their
 * getters give null once the object is destroyed.
 */
#include "components/lookup/KPField.h"

#include "components/lookup/LupaGlifos.h"
#include "core/Errors.h"
#include "data/dataset/TDataSet.h"
#include "data/remote/SDCOMConnection.h"

namespace kferrox {

using namespace Qt::StringLiterals;

TKPField::TKPField(QWidget *owner, UiServices &ui)
    : QToolButton(owner), FUi(ui), FTitulo(u" Lista de Valores "_s)
{
    setAutoRaise(true);
    setIcon(GlifoKPField());
    setIconSize(QSize(16, 16));
    resize(24, 21);
    setFocusPolicy(Qt::NoFocus);
}

TKPField::~TKPField() = default;

SDCOMConnection *TKPField::Servidor() const
{
    return FServidor.data();
}

void TKPField::SetServidor(SDCOMConnection *value)
{
    FServidor = value;
}

TDataSet *TKPField::DataSet() const
{
    return FDataSet.data();
}

void TKPField::SetDataSet(TDataSet *value)
{
    FDataSet = value;
}

bool TKPField::EjecutarLupa()
{
    // Null here means never assigned or already destroyed.
    if (!FCaptura)
        throw Exception(u"El componente "_s + objectName() +
                        u" no tiene ventana de captura asignada: la ventana que lo crea debe asignársela."_s);
    return FCaptura->EjecutarLupa(*this);
}

void AsignarCaptura(QObject *ventana, TCapturaLupa *captura)
{
    if (!ventana)
        return;
    // A null captura is passed on too, and leaves those buttons raising on their next run.
    const QList<TKPField *> lupas = ventana->findChildren<TKPField *>();
    for (TKPField *lupa : lupas)
        lupa->SetCaptura(captura);
}

} // namespace kferrox
