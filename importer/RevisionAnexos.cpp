#include "importer/RevisionAnexos.h"

#include "core/Errors.h"
#include "docstore/MTOMDBStoreNativeObject.h"
#include "importer/AlmacenAnexos.h"
#include "importer/ArbolFerrox.h"
#include "importer/ContenidoAnexo.h"
#include "core/ContentHash.h"
#include "importer/DFerrox.h"
#include "importer/FerroxSql.h"
#include "importer/RegistrosFerrox.h"
#include "importer/TransferenciaAnexos.h"
#include "importer/VinculoAnexos.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

const QString kAceptado = u"aceptado"_s;
const QString kRechazado = u"rechazado"_s;
const QString kDuplicado = u"duplicado"_s;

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

// Below the allocator's 128 KiB at which a block gets its own mapping: a larger one, once
// given back, moves that limit up, and every thread's heap then keeps that much more.
constexpr qsizetype kBloque = 64 * 1024;

// The checksum of the content, and why the content is not what the name says ("" when it is).
// `bloque` (kBloque bytes) is the reader's own buffer, kept from file to file.
void LeerContenido(TFilaAnexo &fila, bool soloHuella, QByteArray &bloque)
{
    QFile archivo(fila.Archivo);
    if (!archivo.open(QIODevice::ReadOnly)) {
        if (soloHuella)
            return;
        fila.Estado = kRechazado;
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
        fila.Estado = kRechazado;
        fila.Motivo = motivo;
    }
}

// The record a file's upload joins: its table, company, person and (in BI_EMPDO) type.
QString ClaveRegistro(const TRecGnFileX &r)
{
    return EsTablaBiEmpdo(r.RadTabl)
               ? u"BI_EMPDO|%1|%2|%3"_s.arg(r.CodEmpr).arg(FerroxSql::NumeroSql(r.CodEmpl)).arg(r.TipDocu)
               : u"%1|%2|%3|%4"_s.arg(r.RadTabl.toUpper(), r.FldBrow.toUpper())
                     .arg(r.CodEmpr)
                     .arg(FerroxSql::NumeroSql(r.CodEmpl));
}

} // namespace

QString MotivoYaEnAlmacen(const QString &guid)
{
    return u"Duplicado: el almacén ya guarda este contenido en el anexo %1 del registro; se omite."_s.arg(
        guid);
}

TRevisionAnexos::TRevisionAnexos(TDtmFerrox &dtmFerrox, TArbolFerrox &arbol, TNodoFerrox *entrada,
                                 qint32 empresa)
    : FDtmFerrox(dtmFerrox), FArbol(arbol), FEntrada(entrada), FEmpresa(empresa)
{
}

std::optional<QString> TRevisionAnexos::Visto(const QByteArray &sha256, const QString &archivo)
{
    if (VistoAntes)
        return VistoAntes(sha256, archivo);
    const auto previo = FVistos.constFind(sha256);
    if (previo != FVistos.constEnd())
        return *previo;
    FVistos.insert(sha256, archivo);
    return std::nullopt;
}

void TRevisionAnexos::RevisarContenidos(QList<TFilaAnexo> &filas, const QList<bool> &soloHuella) const
{
    // Reading and hashing is most of a review: the files go through several threads at once.
    TFilaAnexo *const datos = filas.data(); // detached here, before the threads share it
    const qsizetype total = filas.size();
    std::atomic<qsizetype> siguiente{0};
    auto trabajar = [&] {
        // One buffer per reader, not one per file.
        QByteArray bloque(kBloque, Qt::Uninitialized);
        for (qsizetype i = siguiente++; i < total; i = siguiente++)
            if (datos[i].Estado == kAceptado || soloHuella[i])
                LeerContenido(datos[i], datos[i].Estado != kAceptado, bloque);
    };
    std::vector<std::thread> hilos;
    const int cuantos = int(qBound<qsizetype>(1, qsizetype(Hilos), total));
    for (int h = 1; h < cuantos; ++h)
        hilos.emplace_back(trabajar);
    trabajar();
    for (std::thread &hilo : hilos)
        hilo.join();
}

void MarcarYaEnAlmacen(TDtmFerrox &FDtmFerrox, const TConsultaAlmacen &consulta, QList<TFilaAnexo> &filas,
                       const QList<TNodoFerrox *> &nodos)
{
    // The look-ups below leave the data module's record state as the transfer expects to find it.
    const bool registroBase = FDtmFerrox.RegistroBase();
    const QString identificador = FDtmFerrox.Identificador();
    TMTOMDBStoreNativeObject cliente;
    cliente.SetURL(consulta.Url);
    struct Fallo {
        int Codigo = -1;
        QString Error;
    };
    QHash<QString, QString> guidDe;             // record -> its attachment ("" none)
    QHash<QString, QSet<QString>> contenidosDe; // attachment -> the SHA-256 of its files
    QHash<QString, Fallo> fallosDe;             // attachment -> why it could not be listed
    std::optional<Fallo> caido;                 // the store did not answer: it is not asked again
    for (qsizetype i = 0; i < filas.size(); ++i) {
        TFilaAnexo &fila = filas[i];
        const auto *registro = nodos.at(i)->RegistroComo<TRecGnFileX>();
        if (fila.Estado != kAceptado || fila.Sha256.isEmpty() || !registro)
            continue;
        const QString clave = ClaveRegistro(*registro);
        if (!guidDe.contains(clave)) {
            QString guid;
            try {
                if (EsTablaBiEmpdo(registro->RadTabl)) {
                    guid = FDtmFerrox.GetRegistroBaseDocumento(registro->CodEmpr, registro->TipDocu,
                                                               registro->CodEmpl);
                } else if (FDtmFerrox.ExisteRegistroBase(registro->CodEmpr, registro->FldBrow,
                                                         registro->RadTabl, registro->CodEmpl) &&
                           FDtmFerrox.RegistroBase()) {
                    guid = FDtmFerrox.Identificador();
                }
            } catch (...) {
                // The transfer checks the record again and logs why it cannot.
            }
            guidDe.insert(clave, guid.trimmed());
        }
        const QString guid = guidDe.value(clave);
        if (guid.isEmpty())
            continue;
        if (!contenidosDe.contains(guid) && !fallosDe.contains(guid)) {
            if (caido) {
                // A store that does not answer is not asked for every file; "Cargar Anexos" says so.
                if (!consulta.SinRespuesta)
                    break;
                fallosDe.insert(guid, *caido);
            } else {
                try {
                    // A store started with --require-ticket lists a company's attachment only with its
                    // ticket.
                    cliente.SetTICKET(consulta.Ticket ? consulta.Ticket(registro->CodEmpr)
                                                      : FDtmFerrox.TiqueteAlmacen(registro->CodEmpr));
                    QSet<QString> contenidos;
                    for (const TArchivoAlmacen &archivo : ArchivosDelAnexo(cliente, registro->CodEmpr, guid))
                        contenidos.insert(archivo.Sha256);
                    contenidosDe.insert(guid, contenidos);
                } catch (const EMTOMResultMissing &) {
                    fallosDe.insert(guid, {-1, MessageOf(std::current_exception())});
                } catch (...) {
                    fallosDe.insert(guid,
                                    {cliente.SALIDA()->CODIGO_SALIDA(), MessageOf(std::current_exception())});
                }
                if (fallosDe.contains(guid) && fallosDe.value(guid).Codigo == -1)
                    caido = fallosDe.value(guid);
            }
        }
        if (const auto fallo = fallosDe.constFind(guid); fallo != fallosDe.constEnd()) {
            if (consulta.SinRespuesta)
                consulta.SinRespuesta(fila, guid, fallo->Codigo, fallo->Error);
        } else if (contenidosDe.value(guid).contains(fila.Sha256)) {
            fila.Estado = kDuplicado;
            fila.Motivo = MotivoYaEnAlmacen(guid);
            fila.Guid = guid;
        }
    }
    FDtmFerrox.SetRegistroBase(registroBase);
    FDtmFerrox.SetIdentificador(identificador);
}

QList<TFilaAnexo> RevisarEnAlmacen(TDtmFerrox &dtmFerrox, TArbolFerrox &arbol, TNodoFerrox &entrega,
                                   const QString &url)
{
    QList<TFilaAnexo> filas;
    QList<TNodoFerrox *> nodos;
    const auto agregar = [&](TNodoFerrox &padre) {
        for (int i = 0; i < padre.Hijos(); ++i) {
            TNodoFerrox *hijo = padre.Hijo(i);
            const auto *registro = hijo->RegistroComo<TRecGnFileX>();
            if (hijo->Tipo() != TipoNodo::AnexoValido || !registro || hijo->Huella().isEmpty())
                continue;
            TFilaAnexo fila;
            fila.Archivo = registro->NmbFile;
            fila.Estado = kAceptado;
            if (registro->CodEmpl > 0)
                fila.Empleado = qint64(registro->CodEmpl);
            if (registro->TipDocu >= 0)
                fila.Tipo = registro->TipDocu;
            fila.Sha256 = hijo->Huella();
            filas.append(fila);
            nodos.append(hijo);
        }
    };
    if (entrega.Tipo() == TipoNodo::Persona) {
        for (int i = 0; i < entrega.Hijos(); ++i)
            agregar(*entrega.Hijo(i));
    } else {
        agregar(entrega);
    }
    MarcarYaEnAlmacen(dtmFerrox, {url}, filas, nodos);
    QList<TFilaAnexo> duplicados;
    for (qsizetype i = 0; i < filas.size(); ++i)
        if (filas.at(i).Estado != kAceptado) {
            arbol.CambiarTipo(nodos.at(i), TipoNodo::AnexoRechazado, filas.at(i).Motivo);
            duplicados.append(filas.at(i));
        }
    return duplicados;
}

QList<TFilaAnexo> TRevisionAnexos::Revisar(const QStringList &archivos,
                                           const std::function<void(int, int, const TFilaAnexo &)> &avance)
{
    QList<TFilaAnexo> filas;
    if (!TVinculoAnexos::AceptaArchivos(FEntrada))
        return filas;
    filas.reserve(archivos.size());
    // A part at a time, so the progress moves while the files are read.
    constexpr qsizetype kParte = 256;
    TVinculoAnexos vinculo(FDtmFerrox);
    vinculo.ExistePersona = ExistePersona;

    // What the entry already holds: the same file, or the same content, is not linked twice into one
    // hand-over (a person's hands over the files of all its document types).
    QSet<QString> vinculados;
    const auto anotar = [&](const TNodoFerrox &padre) {
        for (int i = 0; i < padre.Hijos(); ++i) {
            const TNodoFerrox *hijo = padre.Hijo(i);
            if (hijo->Tipo() != TipoNodo::AnexoValido)
                continue;
            vinculados.insert(hijo->Texto());
            if (!hijo->Huella().isEmpty())
                Visto(QByteArray::fromHex(hijo->Huella().toLatin1()), hijo->Texto());
        }
    };
    const TNodoFerrox *persona = FEntrada->Padre();
    if (FEntrada->Tipo() == TipoNodo::TipoDocumento && persona && persona->Tipo() == TipoNodo::Persona) {
        for (int i = 0; i < persona->Hijos(); ++i)
            anotar(*persona->Hijo(i));
    } else {
        anotar(*FEntrada);
    }

    for (qsizetype desde = 0; desde < archivos.size(); desde += kParte) {
        const QStringList parte = archivos.mid(desde, kParte);
        QList<Estado> antes;
        for (const QString &archivo : parte)
            antes.append(EstadoDe(archivo));

        // The window's linking: name rule, size, extension and person, with its reasons.
        const int primero = FEntrada->Hijos();
        vinculo.Vincular(FArbol, FEntrada, parte, FEmpresa);

        QList<TFilaAnexo> revisadas;
        QList<TNodoFerrox *> nodos;
        QList<bool> soloHuella;
        for (qsizetype i = 0; i < parte.size(); ++i) {
            TNodoFerrox *nodo = FEntrada->Hijo(primero + int(i));
            nodos.append(nodo);
            const auto *registro = nodo->RegistroComo<TRecGnFileX>();
            TFilaAnexo fila;
            fila.Archivo = parte.at(i);
            if (registro->CodEmpl > 0)
                fila.Empleado = qint64(registro->CodEmpl);
            if (registro->TipDocu >= 0)
                fila.Tipo = registro->TipDocu;
            fila.Estado = nodo->Tipo() == TipoNodo::AnexoValido ? kAceptado : kRechazado;
            fila.Motivo = nodo->Motivo();
            if (fila.Estado == kAceptado && vinculados.contains(fila.Archivo)) {
                fila.Estado = kDuplicado;
                fila.Motivo = u"Duplicado: el archivo ya está vinculado a esta entrada; se omite."_s;
            } else if (fila.Estado == kAceptado && fila.Tipo &&
                       (*fila.Tipo > std::numeric_limits<qint16>::max() ||
                        !FDtmFerrox.ExisteTipoDocumento(qint16(*fila.Tipo)))) {
                fila.Estado = kRechazado;
                fila.Motivo = u"Rechazado: el tipo de documento %1 no existe en la empresa %2; corrija el "
                              u"número en el nombre del archivo."_s.arg(*fila.Tipo)
                                  .arg(FEmpresa);
            }
            if (fila.Estado == kAceptado)
                vinculados.insert(fila.Archivo);
            // A refused file gets only its checksum, so the report names its content too.
            soloHuella.append(fila.Estado != kAceptado && antes.at(i).Tamano >= 0);
            revisadas.append(fila);
        }
        RevisarContenidos(revisadas, soloHuella);

        for (qsizetype i = 0; i < parte.size(); ++i) {
            TFilaAnexo &fila = revisadas[i];
            // A file still being copied would be judged on part of its bytes: not taken this time.
            const Estado despues = EstadoDe(fila.Archivo);
            const QDateTime ahora = Reloj();
            if (despues.Tamano >= 0 &&
                (!(despues == antes.at(i)) || despues.Modificado.msecsTo(ahora) < kReposoMs)) {
                fila.Estado = kRechazado;
                fila.Escribiendose = true;
                fila.Motivo = u"Rechazado: el archivo se estaba escribiendo (cambió hace menos de un "
                              u"segundo); vuelva a ejecutar cuando termine de copiarse."_s;
            }
            if (fila.Estado == kAceptado) {
                if (const std::optional<QString> previo =
                        Visto(QByteArray::fromHex(fila.Sha256.toLatin1()), fila.Archivo)) {
                    fila.Estado = kDuplicado;
                    fila.Motivo = u"Duplicado: tiene el mismo contenido que %1; se omite."_s.arg(*previo);
                }
            }
        }
        if (URLAlmacen)
            MarcarYaEnAlmacen(FDtmFerrox, {*URLAlmacen}, revisadas, nodos);

        for (qsizetype i = 0; i < parte.size(); ++i) {
            const TFilaAnexo &fila = revisadas.at(i);
            TNodoFerrox *nodo = nodos.at(i);
            // The tree shows what the checks found, so only accepted files are handed over.
            if (fila.Estado != kAceptado && nodo->Tipo() == TipoNodo::AnexoValido)
                FArbol.CambiarTipo(nodo, TipoNodo::AnexoRechazado, fila.Motivo);
            else if (fila.Estado == kAceptado)
                FArbol.AnotarHuella(nodo, fila.Sha256);
            filas.append(fila);
            if (avance)
                avance(int(filas.size()), int(archivos.size()), filas.last());
        }
    }
    return filas;
}

} // namespace kferrox
