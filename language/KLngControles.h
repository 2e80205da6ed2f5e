#pragma once
// The list of controls whose translation key is a label key of their own rather than
// their current text (the language component's Controles).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kferrox {

class TKLngOwnedCollection;

class TKLngCollectionItem {
public:
    explicit TKLngCollectionItem(TKLngOwnedCollection *collection = nullptr) : FCollection(collection) {}
    virtual ~TKLngCollectionItem() = default;
    TKLngCollectionItem(const TKLngCollectionItem &) = delete;
    TKLngCollectionItem &operator=(const TKLngCollectionItem &) = delete;

    bool Activo() const { return FActivo; }
    void SetActivo(bool value) { FActivo = value; }
    TKLngOwnedCollection *Collection() const { return FCollection; }
    int Index() const; // -1 outside a collection

    virtual QString DisplayName() const;
    virtual void Assign(const TKLngCollectionItem &source);

private:
    TKLngOwnedCollection *FCollection;
    bool FActivo = true;
};

// Owns its items; the owner is the component the collection belongs to.
class TKLngOwnedCollection {
public:
    explicit TKLngOwnedCollection(QObject *owner) : FCollectionOwner(owner) {}
    virtual ~TKLngOwnedCollection() = default;
    TKLngOwnedCollection(const TKLngOwnedCollection &) = delete;
    TKLngOwnedCollection &operator=(const TKLngOwnedCollection &) = delete;

    QObject *CollectionOwner() const { return FCollectionOwner; }
    int Count() const { return static_cast<int>(FItems.size()); }
    int CountActivos() const;
    int IndexOf(const TKLngCollectionItem *item) const;
    void Delete(int index);
    void Clear() { FItems.clear(); }
    // Replaces the items by copies of the source's items.
    void Assign(const TKLngOwnedCollection &source);

protected:
    TKLngCollectionItem *ItemAt(int index) const; // raises outside the bounds
    TKLngCollectionItem *AddItem();
    TKLngCollectionItem *InsertItem(int index);
    virtual std::unique_ptr<TKLngCollectionItem> CreateItem() = 0;

private:
    QObject *FCollectionOwner;
    std::vector<std::unique_ptr<TKLngCollectionItem>> FItems;
};

class TKLngGdControlItem : public TKLngCollectionItem {
public:
    using TKLngCollectionItem::TKLngCollectionItem;

    QObject *Control() const { return FControl; }
    // Takes the control's name as label key while the key is blank.
    void SetControl(QObject *value);
    const QString &Etiqueta() const { return FEtiqueta; }
    void SetEtiqueta(const QString &value) { FEtiqueta = value; }
    // Keys of the control's list items, one per line.
    const QStringList &Strings() const { return FStrings; }
    void SetStrings(const QStringList &value) { FStrings = value; }
    // The control's owner: its parent object, read again from the control when one is set.
    QObject *Owner();

    QString DisplayName() const override;
    void Assign(const TKLngCollectionItem &source) override;

private:
    QPointer<QObject> FControl;
    QString FEtiqueta;
    QStringList FStrings;
    QPointer<QObject> FOwner;
};

class TKLngGdControlList : public TKLngOwnedCollection {
public:
    using TKLngOwnedCollection::TKLngOwnedCollection;

    TKLngGdControlItem *Add() { return static_cast<TKLngGdControlItem *>(AddItem()); }
    TKLngGdControlItem *Insert(int index) { return static_cast<TKLngGdControlItem *>(InsertItem(index)); }
    TKLngGdControlItem *GetItem(int index) const { return static_cast<TKLngGdControlItem *>(ItemAt(index)); }
    void SetItem(int index, const TKLngGdControlItem &value) { GetItem(index)->Assign(value); }

protected:
    std::unique_ptr<TKLngCollectionItem> CreateItem() override;
};

} // namespace kferrox
