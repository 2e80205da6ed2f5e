#include "tools/import/RejectedFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

namespace {

QByteArray Sha256DeArchivo(const QString &ruta)
{
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&archivo);
    return hash.result().toHex();
}

// Where the copy goes: the file's own name, or the same name with a number when another file
// already took it. Empty when the same content is already there.
QString Destino(const QDir &carpeta, const QString &origen, const QString &sha256)
{
    const QFileInfo info(origen);
    const QString base = info.completeBaseName();
    const QString extension = info.suffix().isEmpty() ? QString() : u"."_s + info.suffix();
    for (int n = 1;; ++n) {
        const QString nombre = n == 1 ? info.fileName() : u"%1 (%2)%3"_s.arg(base).arg(n).arg(extension);
        const QString ruta = carpeta.filePath(nombre);
        if (!QFileInfo::exists(ruta))
            return ruta;
        if (!sha256.isEmpty() && Sha256DeArchivo(ruta) == sha256.toLatin1())
            return ruta; // the copy of an earlier run: only its reason is written again
    }
}

} // namespace

QStringList CopyRejected(const QString &carpeta, const QList<ImportRow> &rows)
{
    QStringList problemas;
    const QDir destino(carpeta);
    if (!QDir().mkpath(carpeta))
        return {u"No se pudo crear la carpeta de rechazados %1; revise sus permisos."_s.arg(carpeta)};
    const QString propia = QFileInfo(carpeta).canonicalFilePath();
    for (const ImportRow &fila : rows) {
        if (fila.Estado != u"rechazado" || !QFileInfo(fila.Archivo).isFile())
            continue;
        // A file already in the folder of rejected files stays as it is.
        if (QFileInfo(fila.Archivo).canonicalPath() == propia)
            continue;
        const QString copia = Destino(destino, fila.Archivo, fila.Sha256);
        if (!QFileInfo::exists(copia) && !QFile::copy(fila.Archivo, copia)) {
            problemas.append(
                u"No se pudo copiar %1 a %2; revise el espacio libre y los permisos de la carpeta de "
                u"rechazados."_s.arg(fila.Archivo, carpeta));
            continue;
        }
        QSaveFile motivo(copia + u".motivo.txt"_s);
        const QByteArray texto = (u"Archivo: %1\r\n%2\r\n"_s.arg(fila.Archivo, fila.Motivo)).toUtf8();
        if (!motivo.open(QIODevice::WriteOnly) || motivo.write(texto) != texto.size() || !motivo.commit())
            problemas.append(u"No se pudo escribir %1: %2"_s.arg(motivo.fileName(), motivo.errorString()));
    }
    return problemas;
}

} // namespace kferrox::tools
