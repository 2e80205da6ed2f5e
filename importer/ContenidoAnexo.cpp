#include "importer/ContenidoAnexo.h"

#include <QFileInfo>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

enum class Clase { Otra, Pdf, Tiff, Jpeg, Png };

Clase ClasePorExtension(const QString &archivo)
{
    // The suffix is what follows the last dot, so "acta.v2.PDF" counts as pdf.
    const QString extension = QFileInfo(archivo).suffix().toLower();
    if (extension == u"pdf")
        return Clase::Pdf;
    if (extension == u"tif" || extension == u"tiff")
        return Clase::Tiff;
    if (extension == u"jpg" || extension == u"jpeg")
        return Clase::Jpeg;
    if (extension == u"png")
        return Clase::Png;
    return Clase::Otra;
}

Clase ClasePorContenido(const QByteArray &inicio)
{
    if (inicio.startsWith("%PDF-"))
        return Clase::Pdf;
    // The two byte orders of TIFF. The length is explicit because each signature holds a zero
    // byte, where a plain literal would end: "MM\0*" would shrink to "MM".
    if (inicio.startsWith(QByteArray("II*\0", 4)) || inicio.startsWith(QByteArray("MM\0*", 4)))
        return Clase::Tiff;
    if (inicio.startsWith("\xFF\xD8\xFF"))
        return Clase::Jpeg;
    if (inicio.startsWith("\x89PNG\r\n\x1A\n"))
        return Clase::Png;
    return Clase::Otra;
}

QString Nombre(Clase clase)
{
    switch (clase) {
    case Clase::Pdf:
        return u"PDF"_s;
    case Clase::Tiff:
        return u"TIFF"_s;
    case Clase::Jpeg:
        return u"JPEG"_s;
    case Clase::Png:
        return u"PNG"_s;
    case Clase::Otra:
        break;
    }
    return {};
}

} // namespace

QString MotivoContenido(const QString &archivo, const QByteArray &inicio, const QByteArray &cola)
{
    // An empty file is no document, whatever its kind.
    if (inicio.isEmpty())
        return u"Rechazado: el archivo está vacío; cópielo o escanéelo de nuevo."_s;
    const Clase esperada = ClasePorExtension(archivo);
    if (esperada == Clase::Otra)
        return {};
    const Clase real = ClasePorContenido(inicio);
    if (real != esperada) {
        const QString extension = u"."_s + QFileInfo(archivo).suffix().toLower();
        return real == Clase::Otra
                   ? u"Rechazado: el nombre termina en \"%1\" pero el contenido no es %2; revise que el "
                     u"archivo no esté dañado o vuelva a escanearlo."_s.arg(extension, Nombre(esperada))
                   : u"Rechazado: el nombre termina en \"%1\" pero el contenido es %2; corrija la extensión "
                     u"del archivo."_s.arg(extension, Nombre(real));
    }
    if (esperada == Clase::Pdf && !cola.contains("%%EOF"))
        return u"Rechazado: el PDF está incompleto (le falta su marca de fin); cópielo o escanéelo de "
               u"nuevo."_s;
    return {};
}

} // namespace kferrox
