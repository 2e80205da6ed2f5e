#pragma once
// Text files in "the system's 8-bit code page". On this platform that is the locale's
// encoding (UTF-8 on a usual system, so accents survive); Windows-1252 may be chosen for
// files that travel to Windows machines.

#include <QByteArray>
#include <QString>

namespace kferrox {

enum class TCodigoPagina { Local, Windows1252 };

// "windows-1252", "cp1252" or "1252" (any case) choose Windows-1252; anything else, the locale.
TCodigoPagina CodigoPaginaDeNombre(const QString &nombre);
// The code page the setting KFERROX_CODEPAGE names (the locale's when unset).
TCodigoPagina CodigoPaginaConfigurada();

// Characters the code page lacks become "?".
QByteArray CodificarTexto(const QString &texto, TCodigoPagina pagina);

} // namespace kferrox
