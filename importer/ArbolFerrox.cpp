#include "importer/ArbolFerrox.h"

namespace kferrox {

// Searches the parent's list on each call instead of storing the row, so inserting a node before
// its siblings leaves no outdated number. The root has no parent and answers 0.
int TNodoFerrox::Fila() const
{
    if (!FPadre)
        return 0;
    for (size_t i = 0; i < FPadre->FHijos.size(); ++i)
        if (FPadre->FHijos[i].get() == this)
            return int(i);
    return 0;
}

TArbolFerrox::TArbolFerrox(QObject *owner) : QAbstractItemModel(owner), FRaiz(std::make_unique<TNodoFerrox>())
{
}

TArbolFerrox::~TArbolFerrox() = default;

TNodoFerrox *TArbolFerrox::Nodo(const QModelIndex &index) const
{
    // An index of another model, such as a proxy, carries a pointer that is not a TNodoFerrox, so
    // it must not reach the cast.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<TNodoFerrox *>(index.internalPointer());
}

QModelIndex TArbolFerrox::Indice(const TNodoFerrox *nodo) const
{
    // Qt represents the invisible root by an invalid index, so inserting or removing top nodes is
    // announced under that index.
    if (!nodo || nodo == FRaiz.get())
        return {};
    return createIndex(nodo->Fila(), 0, const_cast<TNodoFerrox *>(nodo));
}

TNodoFerrox *TArbolFerrox::Insertar(TNodoFerrox *padre, int fila, int tipo, const QString &texto,
                                    std::unique_ptr<TRecFerrox> registro)
{
    auto nodo = std::make_unique<TNodoFerrox>();
    nodo->FTipo = tipo;
    nodo->FTexto = texto;
    nodo->FRegistro = std::move(registro);
    nodo->FPadre = padre;
    // Kept because the unique_ptr is moved below. The node itself stays at its heap address even
    // when the vector reallocates.
    TNodoFerrox *agregado = nodo.get();
    // Must precede the change to the vector. The row may equal the child count: with three
    // children, Agregar passes 3 and the node becomes the last.
    beginInsertRows(Indice(padre), fila, fila);
    padre->FHijos.insert(padre->FHijos.begin() + fila, std::move(nodo));
    endInsertRows();
    return agregado;
}

TNodoFerrox *TArbolFerrox::InsertarPrimero(int tipo, const QString &texto,
                                           std::unique_ptr<TRecFerrox> registro)
{
    return Insertar(FRaiz.get(), 0, tipo, texto, std::move(registro));
}

TNodoFerrox *TArbolFerrox::Agregar(TNodoFerrox *padre, int tipo, const QString &texto,
                                   std::unique_ptr<TRecFerrox> registro)
{
    if (!padre)
        padre = FRaiz.get();
    return Insertar(padre, padre->Hijos(), tipo, texto, std::move(registro));
}

void TArbolFerrox::CambiarTipo(TNodoFerrox *nodo, int tipo, const QString &motivo)
{
    nodo->FTipo = tipo;
    // The default motivo is empty, so changing the kind without a reason erases an earlier one.
    nodo->FMotivo = motivo;
    const QModelIndex indice = Indice(nodo);
    // Sent without a role list, which tells views to refresh every role: icon, colour and tooltip
    // depend on these fields.
    emit dataChanged(indice, indice);
}

void TArbolFerrox::AnotarHuella(TNodoFerrox *nodo, const QString &sha256)
{
    nodo->FHuella = sha256;
}

void TArbolFerrox::EliminarHijos(TNodoFerrox *nodo)
{
    // With no children the range below would be 0 to -1, which is not a valid removal.
    if (!nodo || nodo->FHijos.empty())
        return;
    beginRemoveRows(Indice(nodo), 0, nodo->Hijos() - 1);
    // Destroys the whole subtrees with their records; pointers to those nodes must not be used
    // afterwards.
    nodo->FHijos.clear();
    endRemoveRows();
}

void TArbolFerrox::Limpiar()
{
    beginResetModel();
    FRaiz->FHijos.clear();
    endResetModel();
}

QModelIndex TArbolFerrox::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const TNodoFerrox *padre = parent.isValid() ? Nodo(parent) : FRaiz.get();
    if (!padre || row >= padre->Hijos())
        return {};
    return createIndex(row, 0, padre->Hijo(row));
}

QModelIndex TArbolFerrox::parent(const QModelIndex &child) const
{
    const TNodoFerrox *nodo = Nodo(child);
    if (!nodo || nodo->Padre() == FRaiz.get())
        return {};
    return Indice(nodo->Padre());
}

int TArbolFerrox::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const TNodoFerrox *nodo = parent.isValid() ? Nodo(parent) : FRaiz.get();
    return nodo ? nodo->Hijos() : 0;
}

bool TArbolFerrox::hasChildren(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return false;
    const TNodoFerrox *nodo = parent.isValid() ? Nodo(parent) : FRaiz.get();
    return nodo && nodo->ConHijos();
}

void TArbolFerrox::MarcarConHijos(TNodoFerrox *nodo)
{
    if (!nodo || nodo->FConHijos)
        return;
    nodo->FConHijos = true;
    const QModelIndex indice = Indice(nodo);
    emit dataChanged(indice, indice);
}

int TArbolFerrox::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TArbolFerrox::data(const QModelIndex &index, int role) const
{
    const TNodoFerrox *nodo = Nodo(index);
    if (!nodo)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return nodo->Texto();
    case Qt::ToolTipRole:
        return nodo->Motivo().isEmpty() ? nodo->Texto() : nodo->Texto() + u'\n' + nodo->Motivo();
    case RolTipo:
        return nodo->Tipo();
    default:
        return {};
    }
}

} // namespace kferrox
