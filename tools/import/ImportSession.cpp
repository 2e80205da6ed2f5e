#include "tools/import/ImportSession.h"

#include "core/CommandLine.h"
#include "core/Errors.h"
#include "core/TextUtils.h"
#include "docstore/MTOMDBStoreNativeObject.h"
#include "importer/AlmacenAnexos.h"
#include "importer/CargaMasiva.h"
#include "importer/DefinicionesArbol.h"
#include "importer/RevisionAnexos.h"
#include "importer/VinculoAnexos.h"
#include "tools/import/BatchRecords.h"
#include "tools/import/ImportProgress.h"
#include "tools/import/KnownPersons.h"
#include "tools/import/StoreTickets.h"
#include "tools/transfer-window/AppServerSession.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

namespace {

const QString kProgram = u"kferrox-import"_s;

// Walks the tree depth first and gathers the codes of the program nodes at any level. A program
// without a record is skipped, but its children are still visited. Codes may repeat; the caller
// sorts them and removes the duplicates.
QStringList ProgramasDe(const TNodoFerrox &nodo)
{
    QStringList codigos;
    for (int i = 0; i < nodo.Hijos(); ++i) {
        const TNodoFerrox &hijo = *nodo.Hijo(i);
        if (hijo.Tipo() == TipoNodo::Programa && hijo.Registro())
            codigos.append(hijo.Registro()->ProCodi);
        codigos += ProgramasDe(hijo);
    }
    return codigos;
}

void LeerArbol(TDtmFerrox &dtm, TArbolFerrox &arbol)
{
    Variant salida;
    QString error;
    dtm.GetParametersFromDB(Variant::Array({u"GetParametersFromDB"_s}), salida, error);
    QStringList nombres;
    SClientDataSet &fuentes = dtm.SClntGnPafex();
    // Without an open dataset the list of names stays empty and the tree is built all the same.
    if (fuentes.Active()) {
        const int campo = fuentes.FieldByName(u"NOM_FEXD"_s).Index();
        for (int fila = 0; fila < fuentes.ViewRowCount(); ++fila)
            nombres.append(fuentes.RowValue(fila, campo).ToString());
    }
    // What the construction returns is printed as warnings and does not stop the session; a
    // missing program is refused later, by the constructor.
    for (const QString &aviso : ConstruirArbol(arbol, salida, nombres))
        cli::PrintError(kProgram, aviso);
}

// NOM_DOCU of the company's document type; raises EUsageError when it has none of that code.
QString NombreTipo(TDtmFerrox &dtm, qint32 tipo, int empresa)
{
    // The cast loses nothing, because --tipo is limited to 0 to 32767 when it is read.
    if (!dtm.ExisteTipoDocumento(qint16(tipo)))
        cli::CommandLine::Refuse(
            u"El tipo de documento %1 no existe en la empresa %2 (--tipo)"_s.arg(tipo).arg(empresa));
    SClientDataSet &tipos = dtm.SClntDtsBiDocum();
    const int codigo = tipos.FieldByName(u"COD_DOCU"_s).Index();
    const int nombre = tipos.FieldByName(u"NOM_DOCU"_s).Index();
    for (int fila = 0; fila < tipos.ViewRowCount(); ++fila)
        if (tipos.RowValue(fila, codigo).ToInt() == tipo)
            return TrimRight(tipos.RowValue(fila, nombre).ToString());
    // Reached when the type exists but the dataset's view has no row with its code: the name is
    // then empty, not an error.
    return {};
}

// Files an earlier import already recorded are duplicates. Those in this run's journal go on to
// the transfer whatever state it gives them: it finds in the store and in the database what
// really became of them (the journal alone is never trusted for a file this run did not see
// through).
void MarcarImportados(QList<ImportRow> &rows, const ImportJournal *diario, ImportHistory &historia)
{
    for (ImportRow &fila : rows) {
        if (fila.Estado != u"aceptado")
            continue;
        if (diario && diario->Buscar(fila.Archivo, fila.Sha256))
            continue;
        if (const auto previo = historia.Buscar(fila.Sha256)) {
            fila.Estado = u"duplicado"_s;
            fila.Motivo =
                u"Duplicado: este contenido ya se importó el %1 desde %2 (anexo %3); se omite."_s.arg(
                    QLocale::c().toString(previo->Fecha.toLocalTime(), u"yyyy-MM-dd HH:mm"_s), previo->Ruta,
                    previo->Guid);
        }
    }
}

// The SHA-256 of the file as it is now, "" when it cannot be read.
QString HuellaDe(const QString &ruta)
{
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&archivo))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

void ImportSession::MarcarGuardados(QList<ImportRow> &rows, const TNodoFerrox &carga)
{
    // The review linked each file of the part as the bulk load's next child, in their order.
    QList<TNodoFerrox *> nodos;
    for (qsizetype i = 0; i < rows.size(); ++i)
        nodos.append(carga.Hijo(int(i)));
    TConsultaAlmacen consulta{
        FSettings.Url, [this](qint32 empresa) { return FTickets->Renovar(empresa); }, {}};
    const QString url = FSettings.Url.isEmpty() ? TMTOMDBStoreNativeObject::DefaultURL() : FSettings.Url;
    // As the real run reports a file it could not check against the store.
    consulta.SinRespuesta = [&](ImportRow &fila, const QString &guid, int codigo, const QString &error) {
        fila.Estado = u"fallido"_s;
        fila.Motivo =
            codigo == StoreTickets::kSinTiquete
                ? StoreTickets::Motivo(FTickets->Actual(FOptions.Empresa), error)
                : u"Fallido: no se pudo saber si el almacén ya guarda este contenido en el anexo %1 del "
                  u"registro (%2). Compruebe que el almacén de documentos responda en %3 y vuelva a ejecutar "
                  u"la misma orden."_s.arg(guid, error, url);
    };
    MarcarYaEnAlmacen(*FDtm, consulta, rows, nodos);
}

ImportSession::ImportSession(const ImportOptions &options) : FOptions(options), FUi(kProgram)
{
    const QString password = ReadPasswordFile(options.PasswordFile);
    FSession.gStPrograma = u"KFerrox"_s;
    FSession.gStUsuario = options.User.toUpper();
    FSession.gStEmpresa = QString::number(options.Empresa);
    FSession.gInEmpresaActual = options.Empresa;

    FConnection.SetName(u"DCOMCnction"_s);
    StartAppServerSession(FConnection, options.AppServerHost, options.AppServerPort, FSession.gStUsuario,
                          password, options.Empresa);

    FDtm = std::make_unique<TDtmFerrox>(nullptr, FSession, FUi);
    FDtm->SetRemoteServer(&FConnection);
    FDtm->SetUsuario(FSession.gStUsuario);
    FDtm->OpenInfoQuerys(options.Empresa);

    FLote = std::make_unique<BatchRecords>(FConnection);
    FPersonas = std::make_unique<KnownPersons>(*FLote);
    LeerArbol(*FDtm, FArbol);
    FPrograma = BuscarPrograma(FArbol, options.Programa);
    if (!FPrograma) {
        QStringList codigos = ProgramasDe(*FArbol.Raiz());
        codigos.sort();
        codigos.removeDuplicates();
        cli::CommandLine::Refuse(
            u"El programa %1 no está en las definiciones del árbol de la empresa %2 (--programa); %3"_s.arg(
                options.Programa, QString::number(options.Empresa),
                codigos.isEmpty() ? u"la empresa no tiene programas definidos"_s
                                  : u"los programas son: "_s + codigos.join(u", "_s)));
    }
    if (options.Tipo)
        FNombreTipo = NombreTipo(*FDtm, *options.Tipo, options.Empresa);

    const QString servidor = ServerKey(options.AppServerHost, options.AppServerPort);
    FHistory = std::make_unique<ImportHistory>(StateDirectory() + u"/importados.sqlite"_s, servidor,
                                               options.Empresa);
    // A dry run asks the store too, only to read what each record's attachment holds.
    FSettings.Url =
        options.DocStoreUrl.isEmpty() ? Trim(LeerURLServicio(*FDtm, options.Empresa)) : options.DocStoreUrl;
    FSettings.Empresa = options.Empresa;
    FSettings.Jobs = options.Jobs;
    FTickets = std::make_unique<StoreTickets>(FConnection);
    FSettings.Tickets = FTickets.get();
    if (!options.DryRun) {
        FJournal = std::make_unique<ImportJournal>(
            options.Journal.isEmpty() ? DefaultJournalPath(servidor, options.Empresa, options.Programa,
                                                           options.Tipo, options.Folders)
                                      : options.Journal);
        // As the importer window's "Cargar Anexos": nothing is handed over to a store that does not answer.
        const TVerificacionServicio servicio = VerificarServicio(FSettings.Url);
        if (!servicio.Online)
            throw EInOutError(
                u"El almacén de documentos no responde en %1%2: no se subió nada. Compruebe que esté en "
                u"marcha "
                u"(o indique otro con --docstore) y vuelva a ejecutar la misma orden."_s.arg(
                    FSettings.Url.isEmpty() ? TMTOMDBStoreNativeObject::DefaultURL() : FSettings.Url,
                    servicio.Error.isEmpty() ? QString() : u" ("_s + servicio.Error + u")"_s));
    }
}

ImportSession::~ImportSession() = default;

QList<ImportRow> ImportSession::Round(const QStringList &files, ImportProgress &progress,
                                      const std::function<bool()> &detener, const RowsSink &entregar)
{
    qsizetype desde = 0;
    const auto siguientes = [&](qsizetype cuantos) {
        const QStringList parte = files.mid(desde, cuantos);
        desde += parte.size();
        return parte;
    };
    return Round(files.size(), siguientes, progress, detener, entregar);
}

QList<ImportRow> ImportSession::Round(qsizetype total, const NextFiles &siguientes, ImportProgress &progress,
                                      const std::function<bool()> &detener, const RowsSink &entregar)
{
    // A bulk load of its own for each round, so no file of an earlier round is handed over again.
    TNodoFerrox *carga = AgregarCargaMasiva(FArbol, FPrograma, FOptions.Tipo, FNombreTipo);
    PreFlight revision(*FDtm, FArbol, carga, FOptions.Empresa, FPersonas.get());
    revision.Hilos = FOptions.Jobs;
    FSettings.Detener = detener;
    // Each file is told once its fate is known: at the review, after the earlier imports, or at
    // the end of its transfer.
    progress.Start(FJournal ? u"Importación"_s : u"Revisión"_s, int(total));
    QList<ImportRow> todas;
    QList<ImportRow> rows; // the part under way
    try {
        // A part at a time, reviewed and then transferred: what the run holds does not grow with
        // the number of files (the names and the contents seen wait on disk).
        for (QStringList parte = siguientes(kFilesPerPart); !parte.isEmpty();
             parte = siguientes(kFilesPerPart)) {
            rows = revision.Revisar(parte, [&](int, int, const ImportRow &fila) {
                if (fila.Estado != u"aceptado")
                    progress.Step(fila);
            });
            QList<qsizetype> aceptados;
            for (qsizetype i = 0; i < rows.size(); ++i)
                if (rows.at(i).Estado == u"aceptado")
                    aceptados.append(i);
            MarcarImportados(rows, FJournal.get(), *FHistory);
            if (!FJournal)
                MarcarGuardados(rows, *carga);
            for (const qsizetype i : aceptados)
                if (rows.at(i).Estado != u"aceptado" || !FJournal)
                    progress.Step(rows.at(i));
            if (FJournal && !(detener && detener()))
                TransferAccepted(*FDtm, *carga, FSettings, *FJournal, *FHistory, rows,
                                 [&](const ImportRow &fila) { progress.Step(fila); });
            FArbol.EliminarHijos(carga);
            QList<ImportRow> hechas = std::move(rows);
            rows.clear();
            if (entregar)
                entregar(hechas);
            else
                todas += hechas;
        }
    } catch (...) {
        FArbol.EliminarHijos(carga);
        // The part's files that had not ended are not imported; what did end is told.
        if (entregar && !rows.isEmpty()) {
            const QString error = MessageOf(std::current_exception());
            for (ImportRow &fila : rows)
                if (fila.Estado == u"aceptado") {
                    fila.Estado = u"fallido"_s;
                    fila.Motivo = u"Fallido: la ejecución se detuvo antes de terminarlo (%1); vuelva a "
                                  u"ejecutar la misma orden."_s.arg(error);
                }
            try {
                entregar(rows);
            } catch (...) {
            }
        }
        throw;
    }
    progress.Finish();
    return todas;
}

QList<ImportRow> ImportSession::Settle(ImportProgress &progress)
{
    QList<ImportRow> filas;
    if (!FJournal)
        return filas;
    for (const ImportJournal::Anotado &archivo : FJournal->SinAsentar()) {
        // A source that is still there as it was is the next run's to resume.
        if (HuellaDe(archivo.Ruta) == archivo.Sha256)
            continue;
        const QString &guid = archivo.Datos.Guid;
        ImportRow fila;
        fila.Archivo = archivo.Ruta;
        fila.Sha256 = archivo.Sha256;
        const QString causa = QFileInfo::exists(archivo.Ruta)
                                  ? u"el archivo cambió desde que una ejecución anterior lo guardó"_s
                                  : u"el archivo ya no está en la carpeta"_s;
        try {
            if (archivo.Datos.Tabla.isEmpty())
                throw Exception(u"el diario no dice en qué tabla está su registro"_s);
            TMTOMDBStoreNativeObject cliente;
            cliente.SetURL(FSettings.Url);
            const QString ticket = FTickets->Renovar(FOptions.Empresa);
            cliente.SetTICKET(ticket);
            bool guardado = false;
            for (const TArchivoAlmacen &copia : ArchivosDelAnexo(cliente, FOptions.Empresa, guid))
                guardado = guardado || copia.Sha256 == archivo.Sha256;
            ImportJournal::Entrada asentada{
                ImportJournal::Estado::Fallido, {}, false, {}, archivo.Datos.Tabla};
            if (guardado && FLote->GuidsRegistrados(FOptions.Empresa, archivo.Datos.Tabla, {guid})
                                .contains(guid.toLower())) {
                asentada.EstadoArchivo = ImportJournal::Estado::Registrado;
                asentada.Guid = guid;
                fila.Estado = u"importado"_s;
                fila.Guid = guid;
                fila.Motivo = u"Importado: %1, pero una ejecución anterior lo guardó en el anexo %2 y su "
                              u"registro quedó escrito."_s.arg(causa, guid);
            } else if (guardado) {
                const TRetiroArchivo retiro =
                    RetirarArchivo(FSettings.Url, FOptions.Empresa, guid, archivo.Sha256, ticket);
                if (!retiro.Error.isEmpty())
                    throw Exception(retiro.Error);
                fila.Estado = u"rechazado"_s;
                fila.Motivo =
                    u"Rechazado: %1 y su registro no se escribió: se retiró del almacén de documentos "
                    u"la copia que una ejecución anterior había guardado en el anexo %2."_s.arg(causa, guid);
            }
            FJournal->Poner(archivo.Ruta, archivo.Sha256, asentada);
            if (!guardado)
                continue; // nothing of it was stored
        } catch (...) {
            fila.Estado = u"fallido"_s;
            fila.Guid = guid;
            fila.Motivo = u"Fallido: %1 y no se pudo saber qué quedó de él en el anexo %2 (%3); vuelva a "
                          u"ejecutar la misma orden."_s.arg(causa, guid, MessageOf(std::current_exception()));
        }
        progress.Message(QFileInfo(fila.Archivo).fileName() + u": "_s + fila.Motivo);
        filas.append(fila);
    }
    return filas;
}

void ImportSession::Finish(ImportProgress &progress)
{
    if (!FJournal)
        return;
    if (FJournal->SinAsentar().isEmpty())
        FJournal->Terminar();
    else
        progress.Message(
            u"El diario %1 guarda dónde quedó cada archivo: vuelva a ejecutar la misma orden para "
            u"reintentar los fallidos sin subir dos veces los que ya se guardaron."_s.arg(
                FJournal->Archivo()));
}

} // namespace kferrox::tools
