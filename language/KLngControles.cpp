/*
 * Keeps a list of controls with their label keys, where the list owns the items and each item
 * points back at the list. The base collection does the storage, bounds checks and copying, and
 * asks CreateItem for the concrete item type. Controls are held by guarded pointers, so an item
 * can outlive its control and then reads null.
 */
#include "language/KLngControles.h"

#include "core/Errors.h"
#include "core/TextUtils.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

[[noreturn]] void ThrowIndex(int index)
{
    throw Exception(u"List index out of bounds (%1)"_s.arg(index));
}

} // namespace

int TKLngCollectionItem::Index() const
{
    return FCollection ? FCollection->IndexOf(this) : -1;
}

QString TKLngCollectionItem::DisplayName() const
{
    return QString();
}

void TKLngCollectionItem::Assign(const TKLngCollectionItem &source)
{
    FActivo = source.FActivo;
}

int TKLngOwnedCollection::CountActivos() const
{
    return static_cast<int>(
        std::count_if(FItems.begin(), FItems.end(), [](const auto &item) { return item->Activo(); }));
}

int TKLngOwnedCollection::IndexOf(const TKLngCollectionItem *item) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

TKLngCollectionItem *TKLngOwnedCollection::ItemAt(int index) const
{
    if (index < 0 || index >= Count())
        ThrowIndex(index);
    return FItems[static_cast<std::size_t>(index)].get();
}

TKLngCollectionItem *TKLngOwnedCollection::AddItem()
{
    return InsertItem(Count());
}

// An index equal to Count() is allowed and appends, which is how AddItem works; ItemAt refuses it.
TKLngCollectionItem *TKLngOwnedCollection::InsertItem(int index)
{
    if (index < 0 || index > Count())
        ThrowIndex(index);
    auto item = CreateItem();
    TKLngCollectionItem *added = item.get();
    FItems.insert(FItems.begin() + index, std::move(item));
    return added;
}

void TKLngOwnedCollection::Delete(int index)
{
    // Called only for its bounds check, since erase has none.
    ItemAt(index);
    FItems.erase(FItems.begin() + index);
}

void TKLngOwnedCollection::Assign(const TKLngOwnedCollection &source)
{
    // Without this test Clear would destroy the very items about to be copied.
    if (&source == this)
        return;
    Clear();
    for (const auto &item : source.FItems)
        AddItem()->Assign(*item);
}

void TKLngGdControlItem::SetControl(QObject *value)
{
    FControl = value;
    if (value && Trim(FEtiqueta).isEmpty())
        FEtiqueta = value->objectName();
    FOwner = value ? value->parent() : nullptr;
}

// Once the control is destroyed FControl is null, and the owner last read is returned if it still
// exists.
QObject *TKLngGdControlItem::Owner()
{
    if (FControl)
        FOwner = FControl->parent();
    return FOwner;
}

// With key "lblNombre" and a control named "Label1" the result is "lblNombre (Label1)"; the third
// item, without a control, gives "Control 2", as Index() counts from 0.
QString TKLngGdControlItem::DisplayName() const
{
    if (!FControl)
        return u"Control %1"_s.arg(Index());
    if (!Trim(FEtiqueta).isEmpty())
        return u"%1 (%2)"_s.arg(FEtiqueta, FControl->objectName());
    return FControl->objectName();
}

// Copies the whole registration: a copy that kept only the control would lose the
// label key and the item keys.
void TKLngGdControlItem::Assign(const TKLngCollectionItem &source)
{
    // Checked before any field changes, so a refused source leaves this item as it was.
    const auto *item = dynamic_cast<const TKLngGdControlItem *>(&source);
    if (!item)
        throw EConvertError(u"Cannot assign a TKLngCollectionItem to a TKLngGdControlItem"_s);
    TKLngCollectionItem::Assign(source);
    FControl = item->FControl;
    FEtiqueta = item->FEtiqueta;
    FStrings = item->FStrings;
    FOwner = item->FOwner;
}

std::unique_ptr<TKLngCollectionItem> TKLngGdControlList::CreateItem()
{
    return std::make_unique<TKLngGdControlItem>(this);
}

} // namespace kferrox
