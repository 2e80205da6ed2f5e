#pragma once
// Where the module finds the host's support libraries (libLumoParams.so, libLumoError.so):
// beside the binary that holds the module's code first, then on the library path.

#include <QString>

namespace kferrox {

// The folder of the binary this code is linked into (libkferrox.so in the host).
QString ModuleFolder();

// A path for QLibrary: "<ModuleFolder>/lib<baseName>.so" when that file exists, else the bare
// name, which QLibrary looks up on the library path.
QString HostLibraryPath(const QString &baseName);

} // namespace kferrox
