#include "tools/import/ImportCommand.h"

#include "core/CommandLine.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "core/TextUtils.h"
#include "data/remote/SDCOMConnection.h"
#include "host/SessionContext.h"
#include "importer/ArbolFerrox.h"
#include "importer/CargaMasiva.h"
#include "importer/DFerrox.h"
#include "importer/DefinicionesArbol.h"
#include "importer/VinculoAnexos.h"
#include "tools/import/HeadlessUi.h"
#include "tools/import/ImportReport.h"
#include "tools/import/ImportState.h"
#include "tools/import/ImportTransfer.h"
#include "tools/import/PreFlight.h"
#include "tools/transfer-window/AppServerSession.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

namespace {

const QString kProgram = u"kferrox-import"_s;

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
    if (fuentes.Active()) {
        const int campo = fuentes.FieldByName(u"NOM_FEXD"_s).Index();
        for (int fila = 0; fila < fuentes.ViewRowCount(); ++fila)
            nombres.append(fuentes.RowValue(fila, campo).ToString());
    }
    for (const QString &aviso : ConstruirArbol(arbol, salida, nombres))
        cli::PrintError(kProgram, aviso);
}

// NOM_DOCU of the company's document type; raises EUsageError when it has none of that code.
QString NombreTipo(TDtmFerrox &dtm, qint32 tipo, int empresa)
{
    if (!dtm.ExisteTipoDocumento(qint16(tipo)))
        cli::CommandLine::Refuse(
            u"El tipo de documento %1 no existe en la empresa %2 (--tipo)"_s.arg(tipo).arg(empresa));
    SClientDataSet &tipos = dtm.SClntDtsBiDocum();
    const int codigo = tipos.FieldByName(u"COD_DOCU"_s).Index();
    const int nombre = tipos.FieldByName(u"NOM_DOCU"_s).Index();
    for (int fila = 0; fila < tipos.ViewRowCount(); ++fila)
        if (tipos.RowValue(fila, codigo).ToInt() == tipo)
            return TrimRight(tipos.RowValue(fila, nombre).ToString());
    return {};
}

// Files an earlier import already recorded: those of this very run, when it resumes, are
// imported; the same content recorded before is a duplicate.
void MarcarImportados(QList<ImportRow> &rows, const ImportJournal *diario, const ImportHistory &historia)
{
    for (ImportRow &fila : rows) {
        if (fila.Estado != u"aceptado")
            continue;
        if (diario) {
            const auto entrada = diario->Buscar(fila.Archivo, fila.Sha256);
            if (entrada && entrada->EstadoArchivo == ImportJournal::Estado::Registrado) {
                fila.Estado = u"importado"_s;
                fila.Guid = entrada->Guid;
                continue;
            }
            if (entrada)
                continue; // resumed where the interrupted run left it
        }
        if (const auto previo = historia.Buscar(fila.Sha256)) {
            fila.Estado = u"duplicado"_s;
            fila.Motivo =
                u"Duplicado: este contenido ya se importó el %1 desde %2 (anexo %3); se omite."_s.arg(
                    QLocale::c().toString(previo->Fecha.toLocalTime(), u"yyyy-MM-dd HH:mm"_s), previo->Ruta,
                    previo->Guid);
        }
    }
}

QString Texto(const ImportRow &fila)
{
    // The reason already starts with the outcome ("Rechazado: ...", "Duplicado: ...").
    return u"%1: %2"_s.arg(fila.Archivo, fila.Motivo.isEmpty() ? fila.Estado : fila.Motivo);
}

} // namespace

QStringList FilesOf(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isFile()) {
            files.append(info.absoluteFilePath());
        } else if (info.isDir()) {
            const QDir dir(info.absoluteFilePath());
            for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
                files.append(entry.absoluteFilePath());
        } else {
            cli::CommandLine::Refuse(u"No existe la carpeta o el archivo %1"_s.arg(path));
        }
    }
    return files;
}

int RunImport(const ImportOptions &options)
{
    const QStringList files = FilesOf(options.Folders);
    const QString password = ReadPasswordFile(options.PasswordFile);

    HeadlessUi ui(kProgram);
    TSessionContext session;
    session.gStPrograma = u"KFerrox"_s;
    session.gStUsuario = options.User.toUpper();
    session.gStEmpresa = QString::number(options.Empresa);
    session.gInEmpresaActual = options.Empresa;

    SDCOMConnection connection;
    connection.SetName(u"DCOMCnction"_s);
    StartAppServerSession(connection, options.AppServerHost, options.AppServerPort, session.gStUsuario,
                          password, options.Empresa);

    TDtmFerrox dtm(nullptr, session, ui);
    dtm.SetRemoteServer(&connection);
    dtm.SetUsuario(session.gStUsuario);
    dtm.OpenInfoQuerys(options.Empresa);

    TArbolFerrox arbol;
    LeerArbol(dtm, arbol);
    TNodoFerrox *programa = BuscarPrograma(arbol, options.Programa);
    if (!programa) {
        QStringList codigos = ProgramasDe(*arbol.Raiz());
        codigos.sort();
        codigos.removeDuplicates();
        cli::CommandLine::Refuse(
            u"El programa %1 no está en las definiciones del árbol de la empresa %2 (--programa); %3"_s.arg(
                options.Programa, QString::number(options.Empresa),
                codigos.isEmpty() ? u"la empresa no tiene programas definidos"_s
                                  : u"los programas son: "_s + codigos.join(u", "_s)));
    }
    const QString nombreTipo = options.Tipo ? NombreTipo(dtm, *options.Tipo, options.Empresa) : QString();
    TNodoFerrox *carga = AgregarCargaMasiva(arbol, programa, options.Tipo, nombreTipo);

    PreFlight revision(dtm, arbol, carga, options.Empresa);
    // Accepted files are told once their fate is known: after the earlier imports, or their transfer.
    QList<ImportRow> rows = revision.Revisar(files, [](int hechos, int total, const ImportRow &fila) {
        if (fila.Estado != u"aceptado")
            PrintLine(stderr, u"[%1/%2] %3"_s.arg(hechos).arg(total).arg(Texto(fila)));
    });

    const QString servidor = u"%1:%2"_s.arg(options.AppServerHost).arg(options.AppServerPort);
    ImportHistory historia(StateDirectory() + u"/importados.sqlite"_s, servidor, options.Empresa);
    std::unique_ptr<ImportJournal> diario;
    if (!options.DryRun)
        diario = std::make_unique<ImportJournal>(
            options.Journal.isEmpty() ? DefaultJournalPath(servidor, options.Empresa, options.Programa,
                                                           options.Tipo, options.Folders)
                                      : options.Journal);
    QList<qsizetype> aceptados;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.at(i).Estado == u"aceptado")
            aceptados.append(i);
    MarcarImportados(rows, diario.get(), historia);
    for (const qsizetype i : aceptados)
        if (options.DryRun || rows.at(i).Estado != u"aceptado")
            PrintLine(stderr, u"[%1/%2] %3"_s.arg(i + 1).arg(rows.size()).arg(Texto(rows.at(i))));

    if (!options.DryRun) {
        TransferSettings ajustes;
        ajustes.Url =
            options.DocStoreUrl.isEmpty() ? Trim(LeerURLServicio(dtm, options.Empresa)) : options.DocStoreUrl;
        ajustes.Empresa = options.Empresa;
        ajustes.Jobs = options.Jobs;
        int hechos = 0;
        const int total = int(std::count_if(
            rows.cbegin(), rows.cend(), [](const ImportRow &fila) { return fila.Estado == u"aceptado"; }));
        TransferAccepted(dtm, *carga, ajustes, *diario, historia, rows, [&](const ImportRow &fila) {
            PrintLine(stderr, u"[%1/%2] %3"_s.arg(++hechos).arg(total).arg(Texto(fila)));
        });
        // An accepted file the transfer was not handed is not imported.
        for (ImportRow &fila : rows)
            if (fila.Estado == u"aceptado") {
                fila.Estado = u"fallido"_s;
                fila.Motivo =
                    u"Fallido: el archivo no llegó a la transferencia; vuelva a ejecutar la misma orden."_s;
            }
    }
    const ImportTotals totals = TotalsOf(rows);
    if (!options.Report.isEmpty())
        WriteReport(options.Report, rows);
    if (options.DryRun)
        PrintLine(
            stderr,
            u"%1 archivos: %2 aceptados, %3 duplicados, %4 rechazados (revisión previa; nada se subió)"_s
                .arg(totals.Files)
                .arg(totals.Accepted)
                .arg(totals.Duplicates)
                .arg(totals.Rejected));
    else
        PrintLine(stderr,
                  u"%1 archivos: %2 importados, %3 duplicados, %4 rechazados, %5 fallidos"_s.arg(totals.Files)
                      .arg(totals.Imported)
                      .arg(totals.Duplicates)
                      .arg(totals.Rejected)
                      .arg(totals.Failed));
    if (!totals.Reconciled())
        throw Exception(u"Las cuentas no cuadran: %1 archivos vistos y %2 contados"_s.arg(totals.Files)
                            .arg(totals.Accepted + totals.Imported + totals.Duplicates + totals.Rejected +
                                 totals.Failed));
    if (diario) {
        if (totals.Failed == 0)
            diario->Terminar();
        else
            PrintLine(stderr,
                      u"El diario %1 guarda dónde quedó cada archivo: vuelva a ejecutar la misma orden "
                      u"para reintentar los fallidos sin subir dos veces los que ya se guardaron."_s.arg(
                          diario->Archivo()));
    }
    if (options.Json)
        PrintLine(stdout, TotalsJson(totals, options.DryRun));
    return totals.ExitCode();
}

} // namespace kferrox::tools
