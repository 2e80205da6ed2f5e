/*
 * Maps Windows-style paths onto a settings root taken from the environment or the home folder.
 * ZelnorPath strips the drive and suite folder, then resolves the rest one part at a time against
 * what is on disk.
 */
#include "core/ZelnorHome.h"

#include <QDir>
#include <QFileInfo>

namespace kferrox {

QString ZelnorHome()
{
    const QString fromEnv = qEnvironmentVariable("ZELNOR_HOME");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir::home().filePath(QStringLiteral(".config/zelnor"));
}

QString ZelnorPath(const QString &windowsPath)
{
    // "c:\Zelnor\Version\help.ini" is cut to "/Zelnor/Version/help.ini", then
    // "Zelnor/Version/help.ini", then "Version/help.ini".
    QString relative = QString(windowsPath).replace(u'\\', u'/');
    if (relative.size() > 1 && relative.at(1) == u':')
        relative = relative.mid(2); // drive letter
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    if (relative.section(u'/', 0, 0).compare(u"zelnor", Qt::CaseInsensitive) == 0)
        relative = relative.section(u'/', 1);

    // Walk down from the root, taking an existing entry whose name matches without regard to case.
    QString current = ZelnorHome();
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QString chosen = part;
        if (part != u"." && part != u"..") {
            // A folder that does not exist lists nothing, so the remaining parts keep the caller's
            // spelling and a path for a new file still results.
            const QStringList entries =
                QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString &entry : entries) {
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    chosen = entry;
                    break;
                }
            }
        } else {
            continue; // never climb out of the root
        }
        current = QDir(current).filePath(chosen);
    }
    return current;
}

} // namespace kferrox
