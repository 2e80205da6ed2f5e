/*
 * Asks the dynamic linker which binary holds this code, then prefers a library lying beside that
 * binary to a search by bare name.
 */
#include "host/HostLibraries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace kferrox {

QString ModuleFolder()
{
    Dl_info info{};
    // A failed lookup gives an empty folder, which HostLibraryPath answers with the bare name.
    if (dladdr(reinterpret_cast<const void *>(&ModuleFolder), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

QString HostLibraryPath(const QString &baseName)
{
    const QString folder = ModuleFolder();
    if (!folder.isEmpty()) {
        const QString beside = QDir(folder).filePath(QStringLiteral("lib%1.so").arg(baseName));
        if (QFileInfo::exists(beside))
            return beside;
    }
    return baseName;
}

} // namespace kferrox
