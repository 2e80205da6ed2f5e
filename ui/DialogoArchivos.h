#pragma once
// Qt's own file dialog in the application's language. Its translations cover the captions and
// the file types, but the file list writes sizes, dates and the type of a folder by the
// system's locale (English on a server or a fresh machine): a proxy over the list writes them
// by the application's locale instead.

class QFileDialog;

namespace kferrox {

void PrepararDialogoArchivos(QFileDialog &pDialogo);

} // namespace kferrox
