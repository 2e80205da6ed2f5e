#pragma once
// Whether a file's bytes are what its extension says: PDF, TIFF, JPEG and PNG by their
// signatures, and a PDF cut short (no end marker near its end). A scan renamed or still being
// copied would otherwise be stored and fail only when someone opens it.

#include <QByteArray>
#include <QString>

namespace kferrox {

// How many bytes of the end of a file the PDF end marker is looked for in.
constexpr qsizetype kColaContenido = 1024;

// Empty when the content fits the extension (or the extension is none of the four kinds),
// else the reason in a clerk's words; an empty file is refused whatever its extension. `inicio` is the start
// of the file (16 bytes suffice), `cola` its last kColaContenido bytes.
QString MotivoContenido(const QString &archivo, const QByteArray &inicio, const QByteArray &cola);

} // namespace kferrox
