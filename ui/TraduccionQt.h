#pragma once
// Qt's own texts (standard buttons, print, preview and file dialogs, context menus) in the
// module's language, from the translations Qt ships (Debian: qt6-translations-l10n). Every
// program that creates the application installs it; the module switches it when the user's
// language replaces the built-in Spanish texts. Core only, like the rest of the seam.

#include <QString>

namespace kferrox {

// The built-in language of the module's texts.
inline constexpr char16_t kIdiomaModulo[] = u"es";

// Qt's language code for one of the module's language numbers (GN_USUAR.COD_LANG): 0 or less
// is the built-in Spanish, 2 English; empty for a number Qt's code is not known for.
QString IdiomaQt(int pInIdioma);

// Replaces the Qt translation installed before (by any copy of this code in the process) with
// the one for `pStIdioma` ("es", "en"...). False, and Qt's built-in English, when there is no
// such file or it translates nothing (English's) or there is no application yet.
bool InstalarTraduccionQt(const QString &pStIdioma = QString::fromUtf16(kIdiomaModulo));

// Where Qt's translations are read from.
QString CarpetaTraduccionesQt();

} // namespace kferrox
