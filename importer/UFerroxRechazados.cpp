// The importer window's list of refused files: what the checks at linking refused under the
// current entry, with each reason, kept after the hand-over removed those files from the tree.

#include "importer/ArbolFerrox.h"
#include "importer/ArbolVista.h"
#include "importer/DlgListaAnexos.h"
#include "importer/UFerrox.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>

namespace kferrox {

using namespace Qt::StringLiterals;

void TFrmFerrox::CrearListaRechazados()
{
    BtnRechazados = new QPushButton(u"Ver &rechazados"_s);
    BtnRechazados->setObjectName(u"BtnRechazados"_s);
    BtnRechazados->setAutoDefault(false);
    BtnRechazados->setEnabled(false);
    BtnRechazados->setToolTip(u"Los anexos que no se vincularon a la entrada, con el motivo de cada uno"_s);
    auto *fila = new QHBoxLayout;
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addStretch(1);
    fila->addWidget(BtnRechazados);
    AreaTrabajo()->addLayout(fila);
    connect(BtnRechazados, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BtnRechazadosClick(); }); });
    connect(VirtualStringTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ActualizarRechazados(); });
}

const TNodoFerrox *TFrmFerrox::EntregaDe(const TNodoFerrox *nodo)
{
    while (nodo && nodo->Tipo() != TipoNodo::Persona && nodo->Tipo() != TipoNodo::CargaMasiva) {
        if (nodo->Tipo() != TipoNodo::AnexoValido && nodo->Tipo() != TipoNodo::AnexoRechazado &&
            nodo->Tipo() != TipoNodo::TipoDocumento)
            return nullptr;
        nodo = nodo->Padre();
    }
    return nodo;
}

const TNodoFerrox *TFrmFerrox::EntradaActual() const
{
    const TNodoFerrox *entrega = EntregaDe(NodoSeleccionado());
    return entrega ? entrega : FUltimaEntrada;
}

QList<TFilaAnexo> TFrmFerrox::Rechazados() const
{
    return FRechazos.value(EntradaActual()).Filas;
}

void TFrmFerrox::ActualizarRechazados()
{
    if (!BtnRechazados)
        return;
    const qsizetype cuantos = Rechazados().size();
    BtnRechazados->setEnabled(cuantos > 0);
    BtnRechazados->setText(cuantos > 0 ? u"Ver &rechazados (%1)…"_s.arg(cuantos) : u"Ver &rechazados"_s);
}

void TFrmFerrox::BtnRechazadosClick()
{
    const QList<TFilaAnexo> filas = Rechazados();
    if (filas.isEmpty())
        return;
    const TNodoFerrox *entrada = EntradaActual();
    TDlgListaAnexos lista(
        this, Ui(), u"Anexos rechazados"_s,
        u"%1 anexo(s) de «%2» no se vincularon o no quedaron guardados. Corrija cada uno como indica su "
        u"motivo "
        u"y vincúlelo de nuevo."_s.arg(filas.size())
            .arg(entrada ? entrada->Texto() : QString()),
        filas, u"rechazados_%1.csv"_s.arg(QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmm"_s)));
    Ui().ShowModal(&lista);
    VirtualStringTree->setFocus();
}

} // namespace kferrox
