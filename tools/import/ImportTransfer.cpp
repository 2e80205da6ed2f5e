/*
 * Uploads the accepted files to the document store and writes each attachment's GUID into the
 * record it belongs to. TransferAccepted groups the files by record. The calling thread looks up
 * each record, picks a GUID, journals it and queues the group for worker threads, which upload the
 * files and send results back through a second queue. The journal, the history, the rows and the
 * record look-ups stay with the calling thread. A run can resume because of the order: GUID
 * journaled, file uploaded, upload journaled, record written, history and final state saved.
 */
#include "tools/import/ImportTransfer.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "docstore/MTOMDBStoreNativeObject.h"
#include "importer/AlmacenAnexos.h"
#include "importer/DFerrox.h"
#include "importer/FerroxSql.h"
#include "importer/InfoAnexo.h"
#include "importer/TextosTransferencia.h"
#include "importer/TransferenciaAnexos.h"
#include "importer/VinculoAnexos.h"
#include "tools/import/ImportState.h"

#include <QCryptographicHash>
#include <QHash>
#include <QUuid>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

using namespace TextosTransferencia;

namespace {

const QString kImportado = u"importado"_s;
// Procesar compares with this text to choose the final journal state; any other outcome is saved
// as Registrado.
const QString kFallido = u"fallido"_s;

// The files of one record (an employee's document type in BI_EMPDO, an employee's row of a
// program table): they share its attachment, so they go one after another, never in parallel.
struct Grupo {
    // Filas, Anexos, Sha256 and Reanudado run in parallel: index i is the same file in all four,
    // and Resultado::Indice carries it back from the worker.
    std::vector<qsizetype> Filas;
    std::vector<std::unique_ptr<TInfoAnexo>> Anexos;
    std::vector<QString> Sha256;
    std::vector<bool> Reanudado; // a crashed run may have stored it: ask the store first
    // Set before the group goes to an upload, and read there; the fields below are this thread's.
    QString Guid;
    bool GuidNuevo = false;  // the first upload starts the attachment
    QString GuidRegistro;    // what the record holds now ("" none)
    bool ExisteFila = false; // BI_EMPDO: the row exists, perhaps without a GUID
    bool Registrado = false; // the record holds Guid
};

struct Resultado {
    Grupo *G = nullptr;
    size_t Indice = 0;
    bool Ok = false;
    bool YaEstaba = false; // the store held this content under the GUID before this upload
    QString Guid;
    QString Motivo;
};

// Passes values between threads: one instance takes groups to the workers, the other brings
// results back. FMutex guards both the deque and the closed flag. Closing does not drop what is
// still queued; readers get that first.
template <typename T> class Cola {
public:
    void Poner(T valor)
    {
        {
            std::lock_guard lock(FMutex);
            FCola.push_back(std::move(valor));
        }
        FHay.notify_one();
    }
    // Blocks until there is one; false once closed and empty.
    bool Tomar(T &valor)
    {
        std::unique_lock lock(FMutex);
        FHay.wait(lock, [&] { return !FCola.empty() || FCerrada; });
        if (FCola.empty())
            return false;
        valor = std::move(FCola.front());
        FCola.pop_front();
        return true;
    }
    // Blocks until there is at least one, then takes them all.
    std::vector<T> TomarTodos()
    {
        std::unique_lock lock(FMutex);
        FHay.wait(lock, [&] { return !FCola.empty() || FCerrada; });
        std::vector<T> todos(std::make_move_iterator(FCola.begin()), std::make_move_iterator(FCola.end()));
        FCola.clear();
        return todos;
    }
    void Cerrar()
    {
        {
            std::lock_guard lock(FMutex);
            FCerrada = true;
        }
        // Every waiting worker has to see the end. Waking just one would leave the others blocked,
        // and the join in ~Transferencia would hang.
        FHay.notify_all();
    }

private:
    std::mutex FMutex;
    std::condition_variable FHay;
    std::deque<T> FCola;
    bool FCerrada = false;
};

QString Sha256De(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Files belong together when they share one record. In BI_EMPDO that is company, employee and
// document type; in a program table it is table, column, company and employee, so files of
// different types share a group there. Upper case keeps two spellings of one table from becoming
// two groups that run in parallel.
QString ClaveGrupo(const TInfoAnexo &E)
{
    const QString empleado = FerroxSql::NumeroSql(E.CodEmpl);
    return EsTablaBiEmpdo(E.RadTabl)
               ? u"BI_EMPDO|%1|%2|%3"_s.arg(E.CodEmpr).arg(empleado).arg(E.TipDocu)
               : u"%1|%2|%3|%4"_s.arg(E.RadTabl.toUpper(), E.FldBrow.toUpper()).arg(E.CodEmpr).arg(empleado);
}

// Uploads the group's files in order, each through the worker's own client.
class Cargador {
public:
    Cargador(const QString &url, Cola<Resultado> &resultados) : FResultados(resultados)
    {
        FCliente.SetURL(url);
    }

    void Cargar(Grupo &g)
    {
        // Taken before the first result goes back: from then on the other thread may change them.
        const QString guid = g.Guid;
        const bool guidNuevo = g.GuidNuevo;
        for (size_t i = 0; i < g.Anexos.size(); ++i)
            FResultados.Poner(CargarUno(g, i, guid, guidNuevo));
    }

private:
    // Gives back one Resultado whatever happens. Ejecutar counts files in flight, and a missing
    // result would leave it waiting forever. Exceptions become a Motivo for that reason, and
    // because one that escaped the thread would end the program.
    Resultado CargarUno(Grupo &g, size_t i, const QString &guid, bool guidNuevo)
    {
        const TInfoAnexo &E = *g.Anexos[i];
        const QString &sha = g.Sha256[i];
        // Starts as a failure that carries the planned GUID, so an early return still leaves the
        // journal a GUID to resume with.
        Resultado r{&g, i, false, false, guid, {}};
        try {
            // The same content already under the attachment is never stored twice.
            if (g.Reanudado[i] || !guidNuevo) {
                for (const TArchivoAlmacen &archivo : ArchivosDelAnexo(FCliente, E.CodEmpr, guid))
                    if (archivo.Sha256 == sha) {
                        r.Ok = true;
                        r.YaEstaba = true;
                        return r;
                    }
            }
            QByteArray bytes = LeerAnexo(E.NmbFile, FCliente);
            // The hash is taken over the very bytes that are uploaded, not over a second read, so
            // the stored content is the content that was reviewed.
            if (Sha256De(bytes) != sha) {
                r.Motivo =
                    u"Fallido: el archivo cambió después de la revisión; vuelva a ejecutar la misma orden "
                    u"para revisarlo de nuevo."_s;
                return r;
            }
            MTOMHeaders::T_KEY_ATACHINFO &datos = *FCliente.DATA();
            datos.SetEMPRESA(E.CodEmpr);
            datos.SetPROGRAMA(E.ProCodi);
            datos.SetTABLA(E.RadTabl);
            datos.SetGUID(guid);
            datos.SetLLAVE(QString());
            datos.SetARCHIVO(ExtractFileName(E.NmbFile));
            datos.SetTIPO(E.TipDocu);
            FCliente.LoadFileOnNativeStorage(bytes);
            const T_SALIDA &salida = *FCliente.SALIDA();
            if (salida.CODIGO_SALIDA() != 0) {
                // -1: the call did not complete; anything else is the store's refusal.
                r.Motivo =
                    u"Fallido: "_s + kProblemaTransferencia + salida.DESCRIPCION_SALIDA() +
                    (salida.CODIGO_SALIDA() == -1
                         ? u"; compruebe que el almacén de documentos responda y vuelva a ejecutar la "
                           u"misma orden."_s
                         : u"; el almacén de documentos no lo aceptó: corrija lo que indica (o consulte al "
                           u"administrador del almacén) y vuelva a ejecutar la misma orden."_s);
                return r;
            }
            r.Ok = true;
            // On success the description holds the GUID the store used. It takes the place of the
            // planned one, and it is what Registrar writes into the record.
            r.Guid = salida.DESCRIPCION_SALIDA().trimmed();
        } catch (...) {
            r.Motivo = u"Fallido: "_s + kProblemaTransfiriendo + MessageOf(std::current_exception()) +
                       u"; revise el archivo y vuelva a ejecutar la misma orden."_s;
        }
        return r;
    }

    // Holds the request and the answer of the current call, which is why each worker has its own:
    // DATA is filled before the call and SALIDA is read after it.
    TMTOMDBStoreNativeObject FCliente;
    Cola<Resultado> &FResultados;
};

class Transferencia {
public:
    Transferencia(TDtmFerrox &dtm, const TransferSettings &settings, ImportJournal &journal,
                  ImportHistory &history, QList<ImportRow> &rows,
                  const std::function<void(const ImportRow &)> &hecho)
        : FDtm(dtm), FSettings(settings), FJournal(journal), FHistory(history), FRows(rows), FHecho(hecho)
    {
    }

    // Also runs when Ejecutar throws. Workers first finish the groups still queued, whose GUIDs
    // are already in the journal, and then end. A thread destroyed without its join would
    // terminate the program.
    ~Transferencia()
    {
        FTrabajos.Cerrar();
        FResultados.Cerrar();
        for (std::thread &hilo : FHilos)
            hilo.join();
    }

    void Ejecutar(std::vector<Grupo> &grupos)
    {
        // Zero or negative Jobs still gives one worker; with none, the first wait for results
        // would never end.
        const int hilos = qMax(1, FSettings.Jobs);
        for (int i = 0; i < hilos; ++i)
            FHilos.emplace_back([this] {
                Cargador cargador(FSettings.Url, FResultados);
                Grupo *g = nullptr;
                while (FTrabajos.Tomar(g))
                    cargador.Cargar(*g);
            });

        // Enough planned ahead that the uploads never wait for this thread's look-ups.
        const size_t ventana = size_t(hilos) * 4;
        size_t siguiente = 0;
        size_t enVuelo = 0; // files handed to the uploads whose result is not in
        // A stop request ends the planning, not the loop: files in flight are still collected and
        // recorded. Rows of groups not yet planned stay as they were.
        while ((siguiente < grupos.size() && !(FSettings.Detener && FSettings.Detener())) || enVuelo > 0) {
            std::vector<Grupo *> planeados;
            size_t archivos = 0;
            // With 3 jobs the window is 12 files. It is checked before each group and a group is
            // never split, so 11 files followed by a group of 5 make 16.
            while (siguiente < grupos.size() && enVuelo + archivos < ventana &&
                   !(FSettings.Detener && FSettings.Detener())) {
                Grupo &g = grupos[siguiente++];
                if (Planear(g)) {
                    planeados.push_back(&g);
                    archivos += g.Anexos.size();
                }
            }
            if (!planeados.empty()) {
                // Each GUID is on disk before the upload that uses it starts.
                FJournal.Begin();
                for (Grupo *g : planeados)
                    for (size_t i = 0; i < g->Anexos.size(); ++i)
                        Anotar(*g, i, ImportJournal::Estado::Pendiente, g->Guid, {});
                FJournal.Commit();
                for (Grupo *g : planeados)
                    FTrabajos.Poner(g);
                enVuelo += archivos;
            }
            // Nothing is with the workers, for instance because every group of this round failed
            // in Planear, so TomarTodos would block forever.
            if (enVuelo == 0)
                continue;
            // Takes all the results that have arrived, so Procesar commits the journal per batch
            // and not per file.
            std::vector<Resultado> lote = FResultados.TomarTodos();
            enVuelo -= lote.size();
            Procesar(lote);
        }
    }

private:
    void Anotar(const Grupo &g, size_t i, ImportJournal::Estado estado, const QString &guid,
                const QString &motivo)
    {
        const ImportRow &fila = FRows.at(g.Filas[i]);
        FJournal.Poner(fila.Archivo, fila.Sha256, {estado, guid, g.GuidNuevo, motivo});
    }

    // Runs on the calling thread, in the order in which outcomes are known and not in row order.
    void Terminar(qsizetype indice, const QString &estado, const QString &motivo, const QString &guid)
    {
        ImportRow &fila = FRows[indice];
        fila.Estado = estado;
        fila.Motivo = motivo;
        fila.Guid = guid;
        if (FHecho)
            FHecho(fila);
    }

    // Does not touch the journal, so a GUID saved there by an earlier run is still available to
    // the next one.
    void FallarGrupo(Grupo &g, const QString &motivo)
    {
        for (qsizetype indice : g.Filas)
            Terminar(indice, kFallido, motivo, {});
    }

    // The record's look-up, as the bulk transfer makes it, and the attachment the files join.
    bool Planear(Grupo &g)
    {
        const TInfoAnexo &E = *g.Anexos.front();
        try {
            if (EsTablaBiEmpdo(E.RadTabl)) {
                g.GuidRegistro = FDtm.GetRegistroBaseDocumento(E.CodEmpr, E.TipDocu, E.CodEmpl, g.ExisteFila);
            } else {
                // The look-up returns nothing itself. RegistroBase() and Identificador() give its
                // answer, so they are read before another look-up is made.
                FDtm.ExisteRegistroBase(E.CodEmpr, E.FldBrow, E.RadTabl, E.CodEmpl);
                if (!FDtm.RegistroBase()) {
                    FallarGrupo(g,
                                u"Fallido: %1 el funcionario %2 no tiene fila en %3; créela en el programa y "
                                u"vuelva a ejecutar la misma orden."_s.arg(
                                    kNoExisteRegistroBase, FerroxSql::NumeroSql(E.CodEmpl), E.RadTabl));
                    return false;
                }
                g.ExisteFila = true;
                g.GuidRegistro = FDtm.Identificador();
            }
        } catch (...) {
            FallarGrupo(
                g, u"Fallido: "_s + kProblemaVerificando + MessageOf(std::current_exception()) +
                       u"; vuelva a ejecutar la misma orden cuando el servidor de aplicaciones responda."_s);
            return false;
        }
        g.GuidRegistro = g.GuidRegistro.trimmed();
        QString guidDiario;
        for (size_t i = 0; i < g.Anexos.size(); ++i) {
            const auto previo = FJournal.Buscar(FRows.at(g.Filas[i]).Archivo, FRows.at(g.Filas[i]).Sha256);
            // An entry with a GUID counts in any state, even Fallido, because its upload may have
            // reached the store.
            g.Reanudado.push_back(previo && !previo->Guid.isEmpty());
            if (previo && !previo->Guid.isEmpty() && guidDiario.isEmpty())
                guidDiario = previo->Guid;
        }
        // The record's GUID comes first, then the journal's, then a new one. If the record has
        // none and only the second of three files has a journal GUID, all three go under that
        // GUID, but only the second counts as resumed.
        if (!g.GuidRegistro.isEmpty()) {
            g.Guid = g.GuidRegistro;
            g.Registrado = true;
        } else {
            g.Guid = guidDiario.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : guidDiario;
            g.GuidNuevo = true;
        }
        return true;
    }

    // Writes the record of an uploaded file; empty on success, else why not.
    QString Registrar(Grupo &g, const QString &guid)
    {
        const TInfoAnexo &E = *g.Anexos.front();
        if (EsTablaBiEmpdo(E.RadTabl)) {
            // In a new group of three files the first writes the record, and the other two stop
            // here as long as the store answers with the same GUID.
            if (g.Registrado && g.GuidRegistro == guid)
                return {};
            bool registrado = false;
            QString error;
            try {
                // A row that exists, even without a GUID, is updated; otherwise one is added.
                // ExisteFila is set after a success, so a later write for this group updates the
                // row instead of adding it again.
                registrado = g.ExisteFila ? FDtm.UpdateGuidDocumento(E.CodEmpr, E.TipDocu, E.CodEmpl, guid)
                                          : FDtm.AddRegistroBase(E.CodEmpr, E.TipDocu, E.CodEmpl, guid);
            } catch (...) {
                error = MessageOf(std::current_exception());
            }
            if (!registrado)
                return kProblemaRegistroBase + error;
        } else if (!g.Registrado || g.GuidRegistro != guid) {
            // As the bulk transfer does after every file of a program table.
            if (!FDtm.UpdateStatusGuidOnTable(E.CodEmpr, E.FldBrow, E.RadTabl, E.CodEmpl, guid))
                return kProblemaRegistrandoGuid + E.RadTabl + u".."_s;
        }
        g.Registrado = true;
        g.ExisteFila = true;
        g.GuidRegistro = guid;
        return {};
    }

    // Nothing is reported before it is saved: outcomes gather in finales, go to the history and
    // the journal, and only then reach the rows and the callback. finales points into lote, so the
    // batch must not change until the end.
    void Procesar(std::vector<Resultado> &lote)
    {
        // What the store holds is on disk before any record points at it.
        FJournal.Begin();
        for (const Resultado &r : lote)
            Anotar(*r.G, r.Indice, r.Ok ? ImportJournal::Estado::Cargado : ImportJournal::Estado::Fallido,
                   r.Guid, r.Motivo);
        FJournal.Commit();

        struct Final {
            const Resultado *R;
            QString Estado;
            QString Motivo;
            QString GuidInforme;
            QString GuidDiario;
        };
        std::vector<Final> finales;
        QList<ImportHistory::Registro> historia;
        for (const Resultado &r : lote) {
            Grupo &g = *r.G;
            const ImportRow &fila = FRows.at(g.Filas[r.Indice]);
            if (!r.Ok) {
                // The report shows no GUID but the journal keeps it, so the next run asks the
                // store for this content before uploading it again.
                finales.push_back({&r, kFallido, r.Motivo, {}, r.Guid});
                continue;
            }
            // Must be read before Registrar, which sets both fields on success; afterwards a fresh
            // registration would look like an old one.
            const bool yaRegistrado = g.Registrado && g.GuidRegistro == r.Guid;
            const QString problema = Registrar(g, r.Guid);
            if (problema.isEmpty()) {
                // Content the store already held under a record that points at it, and this run did not
                // put there: an earlier import, perhaps through the importer window.
                if (r.YaEstaba && yaRegistrado && !g.Reanudado[r.Indice])
                    finales.push_back({&r, u"duplicado"_s,
                                       u"Duplicado: el almacén ya guarda este contenido en el anexo %1 del "
                                       u"registro; se omite."_s.arg(r.Guid),
                                       r.Guid, r.Guid});
                else
                    finales.push_back({&r, kImportado, {}, r.Guid, r.Guid});
                // Duplicates are added too, so content that reached the store some other way is
                // known by its hash from now on.
                historia.append({fila.Sha256, fila.Archivo, r.Guid});
                continue;
            }
            // A stored file nothing points at: take it out again, or name it so someone can.
            QString motivo = u"Fallido: "_s + problema;
            QString guidInforme;
            // Left empty, it tells the next run that there is nothing to resume: Planear then
            // neither reuses a GUID for this file nor marks it as resumed.
            QString guidDiario;
            if (g.GuidNuevo && !g.Registrado) {
                const QString error = RetirarAnexo(FSettings.Url, FSettings.Empresa, r.Guid);
                if (error.isEmpty()) {
                    motivo +=
                        u"; "_s + kAnexoRetirado +
                        u" Vuelva a ejecutar la misma orden cuando el servidor de aplicaciones acepte el "
                        u"registro."_s;
                } else {
                    motivo +=
                        u"; "_s + kProblemaRetirando + r.Guid + u": "_s + error +
                        u". Vuelva a ejecutar la misma orden: registrará el anexo que quedó guardado."_s;
                    guidInforme = r.Guid;
                    guidDiario = r.Guid;
                }
            } else {
                // The record already holds a GUID in this branch, and Registrar can fail here only
                // if the store answered with a different one. Nothing is removed, and both the
                // report and the journal keep the GUID.
                motivo +=
                    u". El archivo quedó en el anexo %1; vuelva a ejecutar la misma orden para registrarlo."_s
                        .arg(r.Guid);
                guidInforme = r.Guid;
                guidDiario = r.Guid;
            }
            finales.push_back({&r, kFallido, motivo, guidInforme, guidDiario});
        }

        // The history goes first. A crash before the journal's commit leaves the entry at Cargado
        // with its GUID, and adding the same content to the history again changes nothing.
        FHistory.Agregar(historia);
        FJournal.Begin();
        for (const Final &f : finales)
            Anotar(*f.R->G, f.R->Indice,
                   f.Estado == kFallido ? ImportJournal::Estado::Fallido : ImportJournal::Estado::Registrado,
                   f.GuidDiario, f.Motivo);
        FJournal.Commit();
        for (const Final &f : finales)
            Terminar(f.R->G->Filas[f.R->Indice], f.Estado, f.Motivo, f.GuidInforme);
    }

    TDtmFerrox &FDtm;
    const TransferSettings &FSettings;
    ImportJournal &FJournal;
    ImportHistory &FHistory;
    QList<ImportRow> &FRows;
    const std::function<void(const ImportRow &)> &FHecho;
    Cola<Grupo *> FTrabajos;
    Cola<Resultado> FResultados;
    std::vector<std::thread> FHilos;
};

} // namespace

void TransferAccepted(TDtmFerrox &dtm, const TNodoFerrox &cargaMasiva, const TransferSettings &settings,
                      ImportJournal &journal, ImportHistory &history, QList<ImportRow> &rows,
                      const std::function<void(const ImportRow &)> &hecho)
{
    QHash<QString, qsizetype> porArchivo;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.at(i).Estado == u"aceptado")
            porArchivo.insert(rows.at(i).Archivo, i);

    // The importer's own hand-over arrays, read as the transfer reads them.
    std::vector<Grupo> grupos;
    // Holds positions and not pointers, because grupos moves its elements as it grows. Pointers
    // are taken only in Ejecutar, when the vector is complete.
    QHash<QString, size_t> porClave;
    for (const Variant &entrega : TVinculoAnexos::Entregas(cargaMasiva)) {
        std::unique_ptr<TInfoAnexo> anexo = TInfoAnexo::DesdeArreglo(entrega);
        const auto fila = porArchivo.constFind(anexo->NmbFile);
        // A hand-over without an accepted row is passed over, and an accepted row without a
        // hand-over keeps its state.
        if (fila == porArchivo.constEnd())
            continue;
        const QString clave = ClaveGrupo(*anexo);
        if (!porClave.contains(clave)) {
            porClave.insert(clave, grupos.size());
            grupos.emplace_back();
        }
        Grupo &g = grupos[porClave.value(clave)];
        g.Filas.push_back(*fila);
        g.Sha256.push_back(rows.at(*fila).Sha256);
        g.Anexos.push_back(std::move(anexo));
    }
    // Declared after grupos so that it is destroyed first: its destructor joins the workers, which
    // hold pointers into that vector.
    Transferencia transferencia(dtm, settings, journal, history, rows, hecho);
    transferencia.Ejecutar(grupos);
}

} // namespace kferrox::tools
