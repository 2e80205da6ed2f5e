#include "tools/import/PreFlight.h"

#include "importer/ArbolFerrox.h"
#include "importer/ContenidoAnexo.h"
#include "importer/DFerrox.h"
#include "importer/RegistrosFerrox.h"
#include "importer/VinculoAnexos.h"
#include "tools/import/ContentHash.h"
#include "tools/import/KnownPersons.h"
#include "tools/import/SeenContents.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

namespace {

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

// What the checks' reasons do not tell by themselves: a person who could not be looked up says
// nothing against the file, which is tried again (fallido, never copied as rejected); a file
// unreadable because it is gone since the listing is said to be gone.
void Ajustar(ImportRow &fila)
{
    if (fila.Estado != u"rechazado")
        return;
    if (fila.Motivo.startsWith(u"Rechazado: no se pudo verificar "_s)) {
        fila.Estado = u"fallido"_s;
        fila.Motivo = u"Fallido: "_s + fila.Motivo.mid(u"Rechazado: "_s.size());
    } else if (fila.Motivo.startsWith(u"Rechazado: no se pudo leer el archivo"_s) &&
               !QFileInfo::exists(fila.Archivo)) {
        fila.Motivo =
            u"Rechazado: el archivo ya no está en la carpeta (se borró o se movió después de listarlo)."_s;
    }
}

} // namespace

PreFlight::PreFlight(TDtmFerrox &dtmFerrox, TArbolFerrox &arbol, TNodoFerrox *cargaMasiva, qint32 empresa,
                     KnownPersons *personas)
    : FDtmFerrox(dtmFerrox), FArbol(arbol), FCargaMasiva(cargaMasiva), FEmpresa(empresa), FPersonas(personas),
      FVistos(std::make_unique<SeenContents>())
{
}

PreFlight::~PreFlight() = default;

namespace {

// Below the allocator's 128 KiB at which a block gets its own mapping: a larger one, once
// given back, moves that limit up, and every thread's heap then keeps that much more.
constexpr qsizetype kBloque = 64 * 1024;

// The checksum of the content, and why the content is not what the name says ("" when it is).
// `bloque` (kBloque bytes) is the reader's own buffer, kept from file to file.
void LeerContenido(ImportRow &fila, bool soloHuella, QByteArray &bloque)
{
    QFile archivo(fila.Archivo);
    if (!archivo.open(QIODevice::ReadOnly)) {
        if (soloHuella)
            return;
        fila.Estado = u"rechazado"_s;
        fila.Motivo =
            u"Rechazado: no se pudo leer el archivo (%1); revise sus permisos."_s.arg(archivo.errorString());
        return;
    }
    ContentHash hash;
    QByteArray inicio;
    QByteArray cola;
    for (;;) {
        const qint64 leidos = archivo.read(bloque.data(), kBloque);
        if (leidos <= 0)
            break;
        hash.AddData(bloque.constData(), leidos);
        if (inicio.size() < 16)
            inicio.append(bloque.constData(), qMin<qint64>(leidos, 16 - inicio.size()));
        // The last kColaContenido bytes, whatever the block sizes.
        if (leidos >= kColaContenido)
            cola = QByteArray(bloque.constData() + leidos - kColaContenido, kColaContenido);
        else
            cola = QByteArray(cola + QByteArray(bloque.constData(), leidos)).right(kColaContenido);
    }
    fila.Sha256 = hash.HexResult();
    if (soloHuella)
        return;
    const QString motivo = MotivoContenido(fila.Archivo, inicio, cola);
    if (!motivo.isEmpty()) {
        fila.Estado = u"rechazado"_s;
        fila.Motivo = motivo;
    }
}

} // namespace

void PreFlight::RevisarContenidos(QList<ImportRow> &filas, const QList<bool> &soloHuella) const
{
    // Reading and hashing is most of a review: the files go through several threads at once.
    ImportRow *const datos = filas.data(); // detached here, before the threads share it
    const qsizetype total = filas.size();
    std::atomic<qsizetype> siguiente{0};
    auto trabajar = [&] {
        // One buffer per reader, not one per file.
        QByteArray bloque(kBloque, Qt::Uninitialized);
        for (qsizetype i = siguiente++; i < total; i = siguiente++)
            if (datos[i].Estado == u"aceptado" || soloHuella[i])
                LeerContenido(datos[i], datos[i].Estado != u"aceptado", bloque);
    };
    std::vector<std::thread> hilos;
    const int cuantos = int(qBound<qsizetype>(1, qsizetype(Hilos), total));
    for (int h = 1; h < cuantos; ++h)
        hilos.emplace_back(trabajar);
    trabajar();
    for (std::thread &hilo : hilos)
        hilo.join();
}

void PreFlight::BuscarPersonas(const QStringList &archivos)
{
    const auto *datos = FCargaMasiva->RegistroComo<TRecGnDataX>();
    if (!FPersonas || !datos || FCargaMasiva->Tipo() != TipoNodo::CargaMasiva)
        return;
    QList<qint64> ids;
    for (const QString &archivo : archivos) {
        const TNombreMasivo nombre = LeerNombreMasivo(archivo, datos->TipDocu == -1);
        if (nombre.Cumple && nombre.CodEmpl)
            ids.append(*nombre.CodEmpl);
    }
    FPersonas->Prefetch(FEmpresa, datos->TypEmpl, ids);
}

QList<ImportRow> PreFlight::Revisar(const QStringList &archivos,
                                    const std::function<void(int, int, const ImportRow &)> &avance)
{
    QList<ImportRow> filas;
    filas.reserve(archivos.size());
    // A part at a time, so the progress moves while the files are read.
    constexpr qsizetype kParte = 256;
    TVinculoAnexos vinculo(FDtmFerrox);
    vinculo.ExistePersona = [this](qint32 empresa, qint32 empleado, const QString &tipo) {
        if (const std::optional<bool> conocida =
                FPersonas ? FPersonas->Existe(empresa, empleado, tipo) : std::nullopt)
            return *conocida;
        return FDtmFerrox.ExistePersona(empresa, empleado, tipo);
    };
    for (qsizetype desde = 0; desde < archivos.size(); desde += kParte) {
        const QStringList parte = archivos.mid(desde, kParte);
        QList<Estado> antes;
        for (const QString &archivo : parte)
            antes.append(EstadoDe(archivo));

        // The window's linking: name rule, size, extension and person, with its reasons.
        BuscarPersonas(parte);
        const int primero = FCargaMasiva->Hijos();
        vinculo.Vincular(FArbol, FCargaMasiva, parte, FEmpresa);

        QList<ImportRow> revisadas;
        QList<bool> soloHuella;
        for (qsizetype i = 0; i < parte.size(); ++i) {
            const TNodoFerrox *nodo = FCargaMasiva->Hijo(primero + int(i));
            const auto *registro = nodo->RegistroComo<TRecGnFileX>();
            ImportRow fila;
            fila.Archivo = parte.at(i);
            if (registro->CodEmpl > 0)
                fila.Empleado = qint64(registro->CodEmpl);
            if (registro->TipDocu >= 0)
                fila.Tipo = registro->TipDocu;
            fila.Estado = nodo->Tipo() == TipoNodo::AnexoValido ? u"aceptado"_s : u"rechazado"_s;
            fila.Motivo = nodo->Motivo();
            if (fila.Estado == u"aceptado" && fila.Tipo &&
                (*fila.Tipo > std::numeric_limits<qint16>::max() ||
                 !FDtmFerrox.ExisteTipoDocumento(qint16(*fila.Tipo)))) {
                fila.Estado = u"rechazado"_s;
                fila.Motivo = u"Rechazado: el tipo de documento %1 no existe en la empresa %2; corrija el "
                              u"número en el nombre del archivo."_s.arg(*fila.Tipo)
                                  .arg(FEmpresa);
            }
            // A refused file gets only its checksum, so the report names its content too.
            soloHuella.append(fila.Estado != u"aceptado" && antes.at(i).Tamano >= 0);
            revisadas.append(fila);
        }
        RevisarContenidos(revisadas, soloHuella);

        for (qsizetype i = 0; i < parte.size(); ++i) {
            ImportRow &fila = revisadas[i];
            const TNodoFerrox *nodo = FCargaMasiva->Hijo(primero + int(i));
            // A file still being copied would be judged on part of its bytes: not taken this time.
            const Estado despues = EstadoDe(fila.Archivo);
            const QDateTime ahora = Reloj();
            if (despues.Tamano >= 0 &&
                (!(despues == antes.at(i)) || despues.Modificado.msecsTo(ahora) < kReposoMs)) {
                fila.Estado = u"rechazado"_s;
                fila.Escribiendose = true;
                fila.Motivo = u"Rechazado: el archivo se estaba escribiendo (cambió hace menos de un "
                              u"segundo); vuelva a ejecutar cuando termine de copiarse."_s;
            }
            if (fila.Estado == u"aceptado") {
                if (const std::optional<QString> previo =
                        FVistos->SeenOrAdd(QByteArray::fromHex(fila.Sha256.toLatin1()), fila.Archivo)) {
                    fila.Estado = u"duplicado"_s;
                    fila.Motivo = u"Duplicado: tiene el mismo contenido que %1; se omite."_s.arg(*previo);
                }
            }
            // The tree shows what the checks found, so only accepted files are handed over.
            if (fila.Estado != u"aceptado" && nodo->Tipo() == TipoNodo::AnexoValido)
                FArbol.CambiarTipo(FCargaMasiva->Hijo(primero + int(i)), TipoNodo::AnexoRechazado,
                                   fila.Motivo);
            Ajustar(fila);
            filas.append(fila);
            if (avance)
                avance(int(filas.size()), int(archivos.size()), filas.last());
        }
    }
    return filas;
}

} // namespace kferrox::tools
