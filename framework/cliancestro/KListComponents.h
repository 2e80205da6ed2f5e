#pragma once
// The module's registry of components created at run time (the language component
// KLngDefiZelnor among them). It owns them: releasing the list releases every entry
// still alive, last to first. Entries may be empty.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace kferrox {

class TKListComponents {
public:
    TKListComponents() = default;
    ~TKListComponents();
    TKListComponents(const TKListComponents &) = delete;
    TKListComponents &operator=(const TKListComponents &) = delete;

    // Appends a new, ownerless plain component and returns its index.
    int Add();
    // Appends a component (null for an empty entry) and takes it over.
    int Add(QObject *component);
    int Count() const { return static_cast<int>(FItems.size()); }
    QObject *Items(int index) const; // null for an empty entry or outside the list

    // First entry whose name matches, trimmed and without regard to case.
    QObject *ItemByName(const QString &aName) const;
    template <typename T> T *ItemByNameAs(const QString &aName) const
    {
        return qobject_cast<T *>(ItemByName(aName));
    }
    // The entry exists and is of the class or a descendant.
    bool ItemIs(const QString &aName, const QMetaObject &aClass) const;
    bool ItemIs(int aIndex, const QMetaObject &aClass) const;

private:
    QList<QPointer<QObject>> FItems;
};

// The module's list: created by the process window when it is created and released by it
// when it goes; null outside that time.
TKListComponents *KListComponents();
void SetKListComponents(TKListComponents *value);

} // namespace kferrox
