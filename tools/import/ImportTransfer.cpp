#include "tools/import/ImportTransfer.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "importer/AlmacenAnexos.h"
#include "importer/DFerrox.h"
#include "importer/FerroxSql.h"
#include "importer/InfoAnexo.h"
#include "importer/RevisionAnexos.h"
#include "importer/TextosTransferencia.h"
#include "importer/TransferenciaAnexos.h"
#include "importer/VinculoAnexos.h"
#include "tools/import/BatchRecords.h"
#include "tools/import/ImportState.h"
#include "tools/import/ImportUploads.h"
#include "tools/import/StoreTickets.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <optional>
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

class Transferencia {
public:
    Transferencia(TDtmFerrox &dtm, const TransferSettings &settings, ImportJournal &journal,
                  ImportHistory &history, QList<ImportRow> &rows,
                  const std::function<void(const ImportRow &)> &hecho)
        : FDtm(dtm), FSettings(settings), FJournal(journal), FHistory(history), FRows(rows), FHecho(hecho),
          FLote(*dtm.RemoteServer())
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
        const int hilos = qMax(1, FSettings.Jobs);
        for (int i = 0; i < hilos; ++i)
            FHilos.emplace_back([this] {
                Cargador cargador(FSettings.Url, FResultados, FSettings.Tickets);
                Grupo *g = nullptr;
                while (FTrabajos.Tomar(g))
                    cargador.Cargar(*g);
            });

        // Enough planned ahead that the uploads never wait for this thread, refilled once half
        // of it is done so that each look-up covers many files.
        const size_t ventana = qMax<size_t>(64, size_t(hilos) * 8);
        size_t siguiente = 0;
        size_t enVuelo = 0;       // files handed to the uploads whose result is not in
        size_t gruposEnVuelo = 0; // their records: each goes to one upload at a time
        const auto detener = [&] { return FSettings.Detener && FSettings.Detener(); };
        while ((siguiente < grupos.size() && !detener()) || enVuelo > 0) {
            // Records of several files keep an upload each for longer: enough of them keep all busy.
            if (enVuelo <= ventana / 2 || gruposEnVuelo < size_t(hilos) * 2) {
                std::vector<Grupo *> candidatos;
                size_t archivos = 0;
                while (
                    siguiente < grupos.size() &&
                    (enVuelo + archivos < ventana || gruposEnVuelo + candidatos.size() < size_t(hilos) * 2) &&
                    !detener()) {
                    Grupo &g = grupos[siguiente++];
                    candidatos.push_back(&g);
                    archivos += g.Anexos.size();
                }
                const std::vector<Grupo *> planeados = PlanearLote(candidatos);
                if (!planeados.empty()) {
                    // The uploads find a ticket for each company they are handed.
                    if (FSettings.Tickets)
                        for (Grupo *g : planeados)
                            FSettings.Tickets->Renovar(g->Anexos.front()->CodEmpr);
                    // Each GUID is on disk before the upload that uses it starts.
                    Confirmar([&] {
                        for (Grupo *g : planeados)
                            for (size_t i = 0; i < g->Anexos.size(); ++i)
                                Anotar(*g, i, ImportJournal::Estado::Pendiente, g->Guid, {});
                    });
                    for (Grupo *g : planeados) {
                        FTrabajos.Poner(g);
                        enVuelo += g->Anexos.size();
                        ++gruposEnVuelo;
                    }
                }
            }
            if (enVuelo == 0)
                continue;
            // However long the uploads take, the tickets they read are renewed in time.
            std::vector<Resultado> lote = FResultados.TomarVarios(
                qMin(enVuelo, size_t(hilos)), std::chrono::milliseconds(20), std::chrono::seconds(5));
            if (FSettings.Tickets)
                FSettings.Tickets->RenovarTodos();
            if (lote.empty())
                continue;
            enVuelo -= lote.size();
            for (const Resultado &r : lote)
                if (r.Indice + 1 == r.G->Anexos.size())
                    --gruposEnVuelo;
            Procesar(lote);
        }
        if (!FFinales.empty())
            Confirmar({});
        FHistory.Agregar(FHistoria);
        FHistoria.clear();
    }

private:
    // One commit for what `escribir` notes and for the outcomes noted since the last commit.
    // An outcome may wait for the next commit: a run that stops before it finds the file uploaded
    // and its record holding the GUID, and records it again without storing anything.
    void Confirmar(const std::function<void()> &escribir)
    {
        FJournal.Begin();
        for (const Anotacion &a : FFinales)
            Anotar(*a.G, a.Indice, a.Estado, a.Guid, a.Motivo);
        if (escribir)
            escribir();
        FJournal.Commit();
        FFinales.clear();
    }

    void Anotar(const Grupo &g, size_t i, ImportJournal::Estado estado, const QString &guid,
                const QString &motivo)
    {
        const ImportRow &fila = FRows.at(g.Filas[i]);
        FJournal.Poner(fila.Archivo, fila.Sha256, {estado, guid, g.GuidNuevo, motivo, g.Anexos[i]->RadTabl});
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

    QString MotivoSinFila(const TInfoAnexo &E) const
    {
        return u"Fallido: %1 el funcionario %2 no tiene fila en %3; créela en el programa y vuelva a "
               u"ejecutar "
               u"la misma orden."_s.arg(kNoExisteRegistroBase, FerroxSql::NumeroSql(E.CodEmpl), E.RadTabl);
    }

    QString MotivoVerificando(const QString &error) const
    {
        return u"Fallido: "_s + kProblemaVerificando + error +
               u"; vuelva a ejecutar la misma orden cuando el servidor de aplicaciones responda."_s;
    }

    // The records of the groups in one look-up per table; a look-up that fails leaves its
    // groups to the data module's look-up, one each, so every file gets its own reason.
    std::vector<Grupo *> PlanearLote(const std::vector<Grupo *> &candidatos)
    {
        QList<BatchRecords::Documento> documentos;
        QHash<QString, QList<double>> porTabla; // "TABLE|COLUMN" -> employees
        for (Grupo *g : candidatos) {
            const TInfoAnexo &E = *g->Anexos.front();
            if (EsTablaBiEmpdo(E.RadTabl))
                documentos.append({E.CodEmpl, E.TipDocu});
            else
                porTabla[E.RadTabl + u'|' + E.FldBrow].append(E.CodEmpl);
        }
        std::optional<QHash<QString, BatchRecords::Fila>> filasBiEmpdo;
        QHash<QString, QHash<QString, BatchRecords::Fila>> filasTabla;
        try {
            if (!documentos.isEmpty())
                filasBiEmpdo = FLote.FilasBiEmpdo(FSettings.Empresa, documentos);
        } catch (...) {
        }
        for (auto it = porTabla.cbegin(); it != porTabla.cend(); ++it) {
            try {
                const QStringList partes = it.key().split(u'|');
                filasTabla.insert(
                    it.key(), FLote.FilasTabla(FSettings.Empresa, partes.at(0), partes.at(1), it.value()));
            } catch (...) {
            }
        }

        std::vector<Grupo *> planeados;
        for (Grupo *g : candidatos) {
            const TInfoAnexo &E = *g->Anexos.front();
            const bool biEmpdo = EsTablaBiEmpdo(E.RadTabl);
            const QString tabla = E.RadTabl + u'|' + E.FldBrow;
            const bool buscado = biEmpdo ? filasBiEmpdo.has_value() : filasTabla.contains(tabla);
            if (E.CodEmpr != FSettings.Empresa || !buscado) {
                if (Planear(*g))
                    planeados.push_back(g);
                continue;
            }
            const BatchRecords::Fila fila =
                biEmpdo ? filasBiEmpdo->value(BatchRecords::ClaveDocumento(E.CodEmpl, E.TipDocu))
                        : filasTabla.value(tabla).value(FerroxSql::NumeroSql(E.CodEmpl));
            if (!biEmpdo && !fila.Existe) {
                FallarGrupo(*g, MotivoSinFila(E));
                continue;
            }
            g->ExisteFila = fila.Existe;
            g->GuidRegistro = fila.Guid;
            ElegirGuid(*g);
            planeados.push_back(g);
        }
        return planeados;
    }

    // The record's look-up, as the bulk transfer makes it, and the attachment the files join.
    bool Planear(Grupo &g)
    {
        const TInfoAnexo &E = *g.Anexos.front();
        try {
            if (EsTablaBiEmpdo(E.RadTabl)) {
                g.GuidRegistro = FDtm.GetRegistroBaseDocumento(E.CodEmpr, E.TipDocu, E.CodEmpl, g.ExisteFila);
            } else {
                FDtm.ExisteRegistroBase(E.CodEmpr, E.FldBrow, E.RadTabl, E.CodEmpl);
                if (!FDtm.RegistroBase()) {
                    FallarGrupo(g, MotivoSinFila(E));
                    return false;
                }
                g.ExisteFila = true;
                g.GuidRegistro = FDtm.Identificador();
            }
        } catch (...) {
            FallarGrupo(g, MotivoVerificando(MessageOf(std::current_exception())));
            return false;
        }
        ElegirGuid(g);
        return true;
    }

    // The record's GUID when it has one; else the one an interrupted run chose, or a new one.
    void ElegirGuid(Grupo &g)
    {
        g.GuidRegistro = g.GuidRegistro.trimmed();
        QString guidDiario;
        for (size_t i = 0; i < g.Anexos.size(); ++i) {
            const auto previo = FJournal.Buscar(FRows.at(g.Filas[i]).Archivo, FRows.at(g.Filas[i]).Sha256);
            g.Reanudado.push_back(previo && !previo->Guid.isEmpty());
            g.Importado.push_back(previo && previo->EstadoArchivo == ImportJournal::Estado::Registrado);
            if (previo && !previo->Guid.isEmpty() && guidDiario.isEmpty())
                guidDiario = previo->Guid;
        }
        if (!g.GuidRegistro.isEmpty()) {
            g.Guid = g.GuidRegistro;
            g.Registrado = true;
        } else {
            g.Guid = guidDiario.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : guidDiario;
            g.GuidNuevo = true;
        }
    }

    static bool NecesitaEscritura(const Grupo &g, const QString &guid)
    {
        return !g.Registrado || g.GuidRegistro != guid;
    }

    static void Registrado(Grupo &g, const QString &guid)
    {
        g.Registrado = true;
        g.ExisteFila = true;
        g.GuidRegistro = guid;
    }

    // Writes the record of an uploaded file with the data module; empty on success, else why not.
    QString Registrar(Grupo &g, const QString &guid)
    {
        const TInfoAnexo &E = *g.Anexos.front();
        if (EsTablaBiEmpdo(E.RadTabl)) {
            bool registrado = false;
            QString error;
            try {
                registrado = g.ExisteFila ? FDtm.UpdateGuidDocumento(E.CodEmpr, E.TipDocu, E.CodEmpl, guid)
                                          : FDtm.AddRegistroBase(E.CodEmpr, E.TipDocu, E.CodEmpl, guid);
            } catch (...) {
                error = MessageOf(std::current_exception());
            }
            if (!registrado)
                return kProblemaRegistroBase + error;
        } else if (!FDtm.UpdateStatusGuidOnTable(E.CodEmpr, E.FldBrow, E.RadTabl, E.CodEmpl, guid)) {
            // As the bulk transfer does after every file of a program table.
            return kProblemaRegistrandoGuid + E.RadTabl + u".."_s;
        }
        Registrado(g, guid);
        return {};
    }

    struct Escritura {
        Grupo *G = nullptr;
        QString Guid;
        QString Problema; // "" once written
    };

    static QList<QString> GuidsDe(const std::vector<Escritura *> &grupo)
    {
        QList<QString> guids;
        for (const Escritura *e : grupo)
            guids.append(e->Guid);
        return guids;
    }

    // Whether the record holds the GUID, asked after a write that failed; nothing when the
    // server cannot tell.
    std::optional<bool> Escrito(const Grupo &g, const QString &guid)
    {
        const TInfoAnexo &E = *g.Anexos.front();
        try {
            return FLote.GuidsRegistrados(E.CodEmpr, E.RadTabl, {guid}).contains(guid.toLower());
        } catch (...) {
            return std::nullopt;
        }
    }

    // The records of a batch: the new BI_EMPDO rows in one statement, the GUIDs of existing rows
    // in another, and one per program table. A statement the server refuses is written again row
    // by row through the data module, so only the rows at fault fail, each with its reason.
    void RegistrarLote(std::vector<Escritura> &escrituras)
    {
        std::vector<std::vector<Escritura *>> sentencias;
        std::vector<Escritura *> nuevas, existentes;
        QHash<QString, std::vector<Escritura *>> porTabla;
        for (Escritura &e : escrituras) {
            const TInfoAnexo &E = *e.G->Anexos.front();
            if (E.CodEmpr != FSettings.Empresa)
                e.Problema = Registrar(*e.G, e.Guid);
            else if (!EsTablaBiEmpdo(E.RadTabl))
                porTabla[E.RadTabl + u'|' + E.FldBrow].push_back(&e);
            else if (e.G->ExisteFila)
                existentes.push_back(&e);
            else
                nuevas.push_back(&e);
        }
        const TDateTime ahora = FDtm.Reloj();
        const auto escribir = [&](const std::vector<Escritura *> &grupo,
                                  const std::function<void(const QList<BatchRecords::Guid> &)> &sentencia) {
            if (grupo.empty())
                return;
            QList<BatchRecords::Guid> guids;
            for (const Escritura *e : grupo)
                guids.append({e->G->Anexos.front()->CodEmpl, e->G->Anexos.front()->TipDocu, e->Guid});
            try {
                sentencia(guids);
                for (Escritura *e : grupo)
                    Registrado(*e->G, e->Guid);
            } catch (...) {
                // Its answer may have been lost after the server applied it: a record that holds
                // its GUID is written, and only the others are written again.
                const QString motivo = MessageOf(std::current_exception());
                std::optional<QSet<QString>> escritos;
                try {
                    escritos =
                        FLote.GuidsRegistrados(grupo.front()->G->Anexos.front()->CodEmpr,
                                               grupo.front()->G->Anexos.front()->RadTabl, GuidsDe(grupo));
                } catch (...) {
                }
                for (Escritura *e : grupo) {
                    const TInfoAnexo &E = *e->G->Anexos.front();
                    if (!escritos)
                        e->Problema =
                            (EsTablaBiEmpdo(E.RadTabl) ? kProblemaRegistroBase
                                                       : kProblemaRegistrandoGuid + E.RadTabl + u".."_s) +
                            motivo;
                    else if (escritos->contains(e->Guid.toLower()))
                        Registrado(*e->G, e->Guid);
                    else
                        e->Problema = Registrar(*e->G, e->Guid);
                }
            }
        };
        const QString &usuario = FDtm.Usuario();
        escribir(nuevas, [&](const QList<BatchRecords::Guid> &guids) {
            FLote.InsertarBiEmpdo(FSettings.Empresa, guids, usuario, ahora);
        });
        escribir(existentes, [&](const QList<BatchRecords::Guid> &guids) {
            FLote.ActualizarBiEmpdo(FSettings.Empresa, guids, usuario, ahora);
        });
        for (auto it = porTabla.cbegin(); it != porTabla.cend(); ++it) {
            const TInfoAnexo &E = *it.value().front()->G->Anexos.front();
            escribir(it.value(), [&](const QList<BatchRecords::Guid> &guids) {
                FLote.ActualizarTabla(FSettings.Empresa, E.RadTabl, E.FldBrow, guids, usuario, ahora);
            });
        }
    }

    struct Final {
        const Resultado *R = nullptr;
        QString Estado;
        QString Motivo;
        QString GuidInforme;
        QString GuidDiario;
    };

    // The outcome of an uploaded file once its record was written (problema "") or not.
    Final Resolver(const Resultado &r, bool yaRegistrado, const QString &problema,
                   QList<ImportHistory::Registro> &historia)
    {
        Grupo &g = *r.G;
        const ImportRow &fila = FRows.at(g.Filas[r.Indice]);
        // A write whose answer was lost may have been applied: look before undoing anything.
        const std::optional<bool> escrito =
            problema.isEmpty() ? std::optional<bool>(true) : Escrito(g, r.Guid);
        if (escrito == true) {
            if (!problema.isEmpty())
                Registrado(g, r.Guid);
            historia.append({fila.Sha256, fila.Archivo, r.Guid});
            if (r.YaEstaba && yaRegistrado && g.Importado[r.Indice])
                return {
                    &r, u"duplicado"_s,
                    u"Duplicado: una ejecución anterior de la misma orden ya lo importó (anexo %1); se omite."_s
                        .arg(r.Guid),
                    r.Guid, r.Guid};
            // Content the store already held under a record that points at it, and this run did not
            // put there: an earlier import, perhaps through the importer window.
            if (r.YaEstaba && yaRegistrado && !g.Reanudado[r.Indice])
                return {&r, u"duplicado"_s, MotivoYaEnAlmacen(r.Guid), r.Guid, r.Guid};
            return {&r, kImportado, {}, r.Guid, r.Guid};
        }
        // A stored file nothing points at: take its own copy out again (the attachment may hold
        // other files of the record), or name it so the next run or someone can.
        QString motivo = u"Fallido: "_s + problema;
        QString guidInforme = r.Guid;
        if (!escrito) {
            motivo += u"; no se pudo saber si el registro quedó escrito: el archivo quedó en el anexo %1. "
                      u"Vuelva a ejecutar la misma orden para registrarlo."_s.arg(r.Guid);
        } else if (g.GuidNuevo && !g.Registrado) {
            const qint32 empresa = g.Anexos.front()->CodEmpr;
            const TRetiroArchivo retiro =
                RetirarArchivo(FSettings.Url, empresa, r.Guid, fila.Sha256,
                               FSettings.Tickets ? FSettings.Tickets->Renovar(empresa) : QString());
            if (retiro.Error.isEmpty()) {
                motivo +=
                    u"; "_s +
                    (retiro.Retirados > 0 ? kAnexoRetirado
                                          : u"el almacén de documentos no guarda nada de este archivo.."_s) +
                    u" Vuelva a ejecutar la misma orden cuando el servidor de aplicaciones acepte el "
                    u"registro."_s;
                guidInforme.clear();
            } else {
                motivo += u"; "_s + kProblemaRetirando + r.Guid + u": "_s + retiro.Error +
                          u". Vuelva a ejecutar la misma orden: registrará el anexo que quedó guardado."_s;
            }
        } else {
            motivo +=
                u". El archivo quedó en el anexo %1; vuelva a ejecutar la misma orden para registrarlo."_s
                    .arg(r.Guid);
        }
        return {&r, kFallido, motivo, guidInforme, guidInforme};
    }

    void Procesar(std::vector<Resultado> &lote)
    {
        // What the store holds is on disk before any record points at it.
        Confirmar([&] {
            for (const Resultado &r : lote)
                Anotar(*r.G, r.Indice, r.Ok ? ImportJournal::Estado::Cargado : ImportJournal::Estado::Fallido,
                       r.Guid, r.Motivo);
        });

        // The files in the order they came, one write per record at a time: a second file of a
        // record whose write is pending waits for the next round, as it would one by one.
        std::vector<Final> finales(lote.size());
        QList<ImportHistory::Registro> &historia = FHistoria;
        std::vector<size_t> restantes(lote.size());
        for (size_t i = 0; i < lote.size(); ++i)
            restantes[i] = i;
        while (!restantes.empty()) {
            std::vector<size_t> siguientes;
            std::vector<Escritura> escrituras;
            std::vector<std::pair<size_t, bool>> esperan; // result, record already held its GUID
            QSet<const Grupo *> conEscritura;
            for (const size_t i : restantes) {
                const Resultado &r = lote[i];
                if (!r.Ok) {
                    // Kept with its GUID unless the store surely has nothing of it.
                    finales[i] = {&r, kFallido, r.Motivo, {}, r.Nada ? QString() : r.Guid};
                    continue;
                }
                if (conEscritura.contains(r.G)) {
                    siguientes.push_back(i);
                    continue;
                }
                const bool yaRegistrado = r.G->Registrado && r.G->GuidRegistro == r.Guid;
                if (!NecesitaEscritura(*r.G, r.Guid)) {
                    finales[i] = Resolver(r, yaRegistrado, {}, historia);
                    continue;
                }
                conEscritura.insert(r.G);
                escrituras.push_back({r.G, r.Guid, {}});
                esperan.push_back({i, yaRegistrado});
            }
            RegistrarLote(escrituras);
            for (size_t k = 0; k < esperan.size(); ++k)
                finales[esperan[k].first] =
                    Resolver(lote[esperan[k].first], esperan[k].second, escrituras[k].Problema, historia);
            restantes = std::move(siguientes);
        }

        // The history is written a few hundred files at a time: until then the journal holds
        // the same, and a resumed run puts what it finds recorded there into the history.
        if (FHistoria.size() >= 256) {
            FHistory.Agregar(FHistoria);
            FHistoria.clear();
        }
        for (const Final &f : finales)
            FFinales.push_back(
                {f.R->G, f.R->Indice,
                 f.Estado == kFallido ? ImportJournal::Estado::Fallido : ImportJournal::Estado::Registrado,
                 f.GuidDiario, f.Motivo});
        for (const Final &f : finales)
            Terminar(f.R->G->Filas[f.R->Indice], f.Estado, f.Motivo, f.GuidInforme);
    }

    TDtmFerrox &FDtm;
    const TransferSettings &FSettings;
    ImportJournal &FJournal;
    ImportHistory &FHistory;
    QList<ImportRow> &FRows;
    const std::function<void(const ImportRow &)> &FHecho;
    BatchRecords FLote;
    struct Anotacion {
        const Grupo *G = nullptr;
        size_t Indice = 0;
        ImportJournal::Estado Estado = ImportJournal::Estado::Pendiente;
        QString Guid;
        QString Motivo;
    };
    std::vector<Anotacion> FFinales;          // outcomes for the next journal commit
    QList<ImportHistory::Registro> FHistoria; // recorded files not yet in the history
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
