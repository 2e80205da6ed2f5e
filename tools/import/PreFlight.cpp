/*
 * Judges the files of a batch one by one and returns a row for each with its state, reason and
 * checksum. Revisar first records each file's size and time, links all of them under the bulk-load
 * node, then reads the verdict back from each child node and adds its own checks. RevisarContenido
 * reads the bytes, which gives both the checksum and the verdict on the content. Checks run from
 * cheap to costly, and a row that has lost "aceptado" is not made acceptable again. The tree is
 * corrected at the end of each turn so that it agrees with the rows.
 */
#include "tools/import/PreFlight.h"

#include "importer/ArbolFerrox.h"
#include "importer/ContenidoAnexo.h"
#include "importer/DFerrox.h"
#include "importer/VinculoAnexos.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <limits>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

namespace {

// Size and time of a file at one moment. A size of -1 means the file did not exist, which keeps it
// apart from an empty file of size 0.
struct Estado {
    qint64 Tamano = -1;
    QDateTime Modificado;
    bool operator==(const Estado &) const = default;
};

Estado EstadoDe(const QString &archivo)
{
    const QFileInfo info(archivo);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified().toUTC()};
}

} // namespace

// Keeps references and the node pointer without owning them, so the data module, the tree and the
// node must outlive this object.
PreFlight::PreFlight(TDtmFerrox &dtmFerrox, TArbolFerrox &arbol, TNodoFerrox *cargaMasiva, qint32 empresa)
    : FDtmFerrox(dtmFerrox), FArbol(arbol), FCargaMasiva(cargaMasiva), FEmpresa(empresa)
{
}

// Only ever turns a row into "rechazado"; a row that passes keeps the state it came with. When the
// file cannot be opened, Sha256 stays empty.
void PreFlight::RevisarContenido(ImportRow &fila) const
{
    QFile archivo(fila.Archivo);
    if (!archivo.open(QIODevice::ReadOnly)) {
        fila.Estado = u"rechazado"_s;
        fila.Motivo =
            u"Rechazado: no se pudo leer el archivo (%1); revise sus permisos."_s.arg(archivo.errorString());
        return;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray inicio;
    QByteArray cola;
    constexpr qsizetype kBloque = 256 * 1024;
    while (!archivo.atEnd()) {
        const QByteArray bloque = archivo.read(kBloque);
        if (bloque.isEmpty())
            break;
        hash.addData(bloque);
        // Short reads are allowed for: if the first block brings 10 bytes, the next one supplies
        // the missing 6.
        if (inicio.size() < 16)
            inicio.append(bloque.left(16 - inicio.size()));
        // Joining before cutting keeps a tail that spans two blocks whole, while memory stays
        // bounded whatever the file's size.
        cola.append(bloque);
        if (cola.size() > kColaContenido)
            cola = cola.right(kColaContenido);
    }
    fila.Sha256 = QString::fromLatin1(hash.result().toHex());
    const QString motivo = MotivoContenido(fila.Archivo, inicio, cola);
    if (!motivo.isEmpty()) {
        fila.Estado = u"rechazado"_s;
        fila.Motivo = motivo;
    }
}

QList<ImportRow> PreFlight::Revisar(const QStringList &archivos,
                                    const std::function<void(int, int, const ImportRow &)> &avance)
{
    // Taken before linking and hashing, so that a change at any point during the checks shows up
    // in the later comparison.
    QList<Estado> antes;
    for (const QString &archivo : archivos)
        antes.append(EstadoDe(archivo));

    // The window's linking: name rule, size, extension and person, with its reasons.
    const TVinculoAnexos vinculo(FDtmFerrox);
    // The node may already have children. With 3 of them, file 0 becomes child 3 and file 1 child
    // 4; the loop relies on linking adding one child per file, in order.
    const int primero = FCargaMasiva->Hijos();
    vinculo.Vincular(FArbol, FCargaMasiva, archivos, FEmpresa);

    QList<ImportRow> filas;
    QHash<QString, QString> vistos; // SHA-256 -> the first accepted file with that content
    for (qsizetype i = 0; i < archivos.size(); ++i) {
        const TNodoFerrox *nodo = FCargaMasiva->Hijo(primero + int(i));
        const auto *registro = nodo->RegistroComo<TRecGnFileX>();
        ImportRow fila;
        fila.Archivo = archivos.at(i);
        if (registro->CodEmpl > 0)
            fila.Empleado = qint64(registro->CodEmpl);
        if (registro->TipDocu >= 0)
            fila.Tipo = registro->TipDocu;
        fila.Estado = nodo->Tipo() == TipoNodo::AnexoValido ? u"aceptado"_s : u"rechazado"_s;
        fila.Motivo = nodo->Motivo();

        // The range is tested before the cast, because 70000 cast to qint16 would become 4464 and
        // could match another document type.
        if (fila.Estado == u"aceptado" && fila.Tipo &&
            (*fila.Tipo > std::numeric_limits<qint16>::max() ||
             !FDtmFerrox.ExisteTipoDocumento(qint16(*fila.Tipo)))) {
            fila.Estado = u"rechazado"_s;
            fila.Motivo = u"Rechazado: el tipo de documento %1 no existe en la empresa %2; corrija el número "
                          u"en el nombre del archivo."_s.arg(*fila.Tipo)
                              .arg(FEmpresa);
        }
        if (fila.Estado == u"aceptado") {
            RevisarContenido(fila);
        } else if (antes.at(i).Tamano >= 0) {
            // Only its checksum, so the report names the content of a refused file too.
            ImportRow copia = fila;
            // Works on a copy because a content refusal would overwrite the reason that linking
            // already gave.
            RevisarContenido(copia);
            fila.Sha256 = copia.Sha256;
        }

        // A file still being copied would be judged on part of its bytes: not taken this time.
        const Estado despues = EstadoDe(fila.Archivo);
        const QDateTime ahora = Reloj();
        // A file that has vanished is not reported as being written. One modified 400 ms ago is
        // refused even if both readings agree, since 400 is below kReposoMs; this replaces any
        // earlier reason.
        if (despues.Tamano >= 0 &&
            (!(despues == antes.at(i)) || despues.Modificado.msecsTo(ahora) < kReposoMs)) {
            fila.Estado = u"rechazado"_s;
            fila.Escribiendose = true;
            fila.Motivo = u"Rechazado: el archivo se estaba escribiendo (cambió hace menos de un segundo); "
                          u"vuelva a ejecutar cuando termine de copiarse."_s;
        }

        // Only accepted rows enter the table, so a refused file never makes a later copy a
        // duplicate. With three equal files A, B and C, A is accepted and both B and C name A.
        if (fila.Estado == u"aceptado") {
            const auto previo = vistos.constFind(fila.Sha256);
            if (previo != vistos.constEnd()) {
                fila.Estado = u"duplicado"_s;
                fila.Motivo = u"Duplicado: tiene el mismo contenido que %1; se omite."_s.arg(*previo);
            } else {
                vistos.insert(fila.Sha256, fila.Archivo);
            }
        }
        // The tree shows what the checks found, so only accepted files are handed over.
        if (fila.Estado != u"aceptado" && nodo->Tipo() == TipoNodo::AnexoValido)
            FArbol.CambiarTipo(FCargaMasiva->Hijo(primero + int(i)), TipoNodo::AnexoRechazado, fila.Motivo);
        filas.append(fila);
        if (avance)
            avance(int(i) + 1, int(archivos.size()), filas.last());
    }
    return filas;
}

} // namespace kferrox::tools
