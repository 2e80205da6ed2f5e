#pragma once
// The settings root that stands in for the suite's "c:\Zelnor" folder: $ZELNOR_HOME, else
// ~/.config/zelnor. Paths the system writes the Windows way keep their folder and file names
// below the root and are matched without regard to case.

#include <QString>

namespace kferrox {

QString ZelnorHome();

// "c:\Zelnor\Version\help.ini" -> "<root>/Version/help.ini" (or the existing "<root>/version/Help.INI").
// A path that does not start with the suite's root is taken as relative to the settings root.
QString ZelnorPath(const QString &windowsPath);

} // namespace kferrox
