#pragma once
// The two places where the host's menu leaves a launch marker for the program it starts:
// the store behind libLumoParams (GetParams/SetParams) and the per-user registry value
// CusVerK of the key CoSymUndoAsq. Both are small INI files under the settings root:
//
//   <root>/LumoParams.ini                 [LumoParams] Marker=...
//   <root>/registry/CoSymUndoAsq.ini      [CoSymUndoAsq] CusVerK=...
//
// The registry key exists when its file exists. Every access holds a lock file, so hosts
// and modules running at the same time never see half a write.

#include <QString>

#include <optional>

namespace kferrox {

class LaunchMarkerStore {
public:
    // The settings root: $ZELNOR_HOME, else ~/.config/zelnor.
    static QString DefaultRoot();

    explicit LaunchMarkerStore(QString root = DefaultRoot());
    const QString &Root() const { return FRoot; }

    // First place. An absent store reads as empty. Writing creates the root when needed;
    // false (with ErrorString) when the file cannot be written.
    QString ReadParams() const;
    bool WriteParams(const QString &marker) const;

    // Second place. nullopt when the key does not exist; an absent value reads as empty.
    std::optional<QString> ReadRegistryValue() const;
    bool RegistryKeyExists() const;
    // Writes CusVerK. Without createKey, an absent key is left absent (and the call answers
    // false), as when the key is opened without being created.
    bool WriteRegistryValue(const QString &marker, bool createKey) const;

    QString ParamsFile() const;
    QString RegistryFile() const;
    const QString &ErrorString() const { return FError; }

private:
    std::optional<QString> Read(const QString &file, const QString &key, bool mustExist) const;
    bool Write(const QString &file, const QString &key, const QString &value, bool create) const;

    QString FRoot;
    mutable QString FError;
};

} // namespace kferrox
