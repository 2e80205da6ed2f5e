/*
 * Reads and writes two marker values, each in its own INI file under one root folder. The public
 * methods choose a file, a key and a rule for an absent file, then pass them to Read or Write,
 * which take a guard lock and go through QSettings. Both clear FError first, so the error text
 * describes the latest read or write; RegistryKeyExists leaves it alone.
 */
#include "lumo/LaunchMarkerStore.h"

#include "core/ZelnorHome.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

constexpr int kLockTimeoutMs = 5000;

const QString kParamsKey = u"LumoParams/Marker"_s;
const QString kRegistryKey = u"CoSymUndoAsq/CusVerK"_s;

// QSettings keeps its own "<file>.lock" while it syncs; ours spans the whole read or write.
QString LockPathFor(const QString &file)
{
    return file + u".guard"_s;
}

} // namespace

QString LaunchMarkerStore::DefaultRoot()
{
    return ZelnorHome();
}

LaunchMarkerStore::LaunchMarkerStore(QString root) : FRoot(std::move(root)) {}

QString LaunchMarkerStore::ParamsFile() const
{
    return QDir(FRoot).filePath(u"LumoParams.ini"_s);
}

QString LaunchMarkerStore::RegistryFile() const
{
    return QDir(FRoot).filePath(u"registry/CoSymUndoAsq.ini"_s);
}

QString LaunchMarkerStore::ReadParams() const
{
    return Read(ParamsFile(), kParamsKey, false).value_or(QString());
}

bool LaunchMarkerStore::WriteParams(const QString &marker) const
{
    return Write(ParamsFile(), kParamsKey, marker, true);
}

std::optional<QString> LaunchMarkerStore::ReadRegistryValue() const
{
    return Read(RegistryFile(), kRegistryKey, true);
}

bool LaunchMarkerStore::RegistryKeyExists() const
{
    return QFileInfo::exists(RegistryFile());
}

bool LaunchMarkerStore::WriteRegistryValue(const QString &marker, bool createKey) const
{
    return Write(RegistryFile(), kRegistryKey, marker, createKey);
}

std::optional<QString> LaunchMarkerStore::Read(const QString &file, const QString &key, bool mustExist) const
{
    FError.clear();
    // Checked before locking, since the lock file could not be created in a folder that is absent.
    // With mustExist the answer is nullopt, otherwise an empty string.
    if (!QFileInfo::exists(file))
        return mustExist ? std::nullopt : std::optional<QString>(QString());
    QLockFile lock(LockPathFor(file));
    if (!lock.tryLock(kLockTimeoutMs)) {
        // A timeout gives the same result as an absent file; only a non-empty FError tells them
        // apart.
        FError = u"El archivo %1 está bloqueado por otro programa; inténtelo de nuevo."_s.arg(file);
        return mustExist ? std::nullopt : std::optional<QString>(QString());
    }
    // Declared after the lock, so it is destroyed first, while the lock is still held.
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(key).toString();
}

bool LaunchMarkerStore::Write(const QString &file, const QString &key, const QString &value,
                              bool create) const
{
    FError.clear();
    if (!create && !QFileInfo::exists(file)) {
        FError = u"No existe %1."_s.arg(file);
        return false;
    }
    const QString folder = QFileInfo(file).absolutePath();
    // The folder must exist before the lock is tried, because the lock file lies beside the INI
    // file.
    if (!QDir().mkpath(folder)) {
        FError = u"No se pudo crear la carpeta %1; revise los permisos de ZELNOR_HOME."_s.arg(folder);
        return false;
    }
    QLockFile lock(LockPathFor(file));
    if (!lock.tryLock(kLockTimeoutMs)) {
        FError = u"El archivo %1 está bloqueado por otro programa; inténtelo de nuevo."_s.arg(file);
        return false;
    }
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(key, value);
    // setValue only changes memory; without sync here, status could not report a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        FError = u"No se pudo escribir %1; revise los permisos del archivo."_s.arg(file);
        return false;
    }
    return true;
}

} // namespace kferrox
