/*
 * Holds components in a list that can be searched by position or by name, and keeps one
 * module-wide pointer to such a list. Entries are QPointers, so one destroyed elsewhere turns null
 * but keeps its position, and the indexes returned by Add stay valid.
 */
#include "framework/cliancestro/KListComponents.h"

#include "core/TextUtils.h"

namespace kferrox {

namespace {
TKListComponents *gKListComponents = nullptr;

bool IsOfClass(const QObject *item, const QMetaObject &aClass)
{
    // The null test makes both forms of ItemIs answer false for a missing or empty entry.
    return item && item->metaObject()->inherits(&aClass);
}
} // namespace

TKListComponents *KListComponents()
{
    return gKListComponents;
}

void SetKListComponents(TKListComponents *value)
{
    // Only the pointer changes hands: the previous list is not deleted, so its creator must still
    // release it.
    gKListComponents = value;
}

TKListComponents::~TKListComponents()
{
    // Entries released elsewhere (by a parent) are already empty here.
    for (qsizetype i = FItems.size() - 1; i >= 0; --i)
        delete FItems[i].data();
}

int TKListComponents::Add()
{
    return Add(new QObject);
}

int TKListComponents::Add(QObject *component)
{
    FItems.append(component);
    return Count() - 1;
}

QObject *TKListComponents::Items(int index) const
{
    return index >= 0 && index < Count() ? FItems[index].data() : nullptr;
}

QObject *TKListComponents::ItemByName(const QString &aName) const
{
    // A blank name is not rejected: it matches the first live component that has no name.
    const QString wanted = Trim(aName);
    for (const QPointer<QObject> &item : FItems)
        if (item && Trim(item->objectName()).compare(wanted, Qt::CaseInsensitive) == 0)
            return item.data();
    return nullptr;
}

bool TKListComponents::ItemIs(const QString &aName, const QMetaObject &aClass) const
{
    return IsOfClass(ItemByName(aName), aClass);
}

bool TKListComponents::ItemIs(int aIndex, const QMetaObject &aClass) const
{
    return IsOfClass(Items(aIndex), aClass);
}

} // namespace kferrox
