#include "tools/import/ImportCommand.h"

#include "core/Console.h"
#include "core/Errors.h"
#include "tools/import/FileList.h"
#include "tools/import/ImportProgress.h"
#include "tools/import/ImportReport.h"
#include "tools/import/ImportSession.h"
#include "tools/import/RejectedFiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

namespace {

volatile std::sig_atomic_t gDetener = 0;

extern "C" void PedirDetener(int)
{
    gDetener = 1;
}

// SIGTERM and SIGINT end a watch once the files in flight are done.
void CapturarTerminacion()
{
    struct sigaction accion = {};
    accion.sa_handler = PedirDetener;
    sigemptyset(&accion.sa_mask);
    sigaction(SIGTERM, &accion, nullptr);
    sigaction(SIGINT, &accion, nullptr);
}

struct Huella {
    qint64 Tamano = -1;
    QDateTime Modificado;
    bool operator==(const Huella &) const = default;
};

Huella HuellaDe(const QString &archivo)
{
    const QFileInfo info(archivo);
    return {info.size(), info.lastModified().toUTC()};
}

// The rows a round handled; a file still being written, or not started because the watch is
// ending, is left for later.
QList<ImportRow> Tratados(const QList<ImportRow> &rows)
{
    QList<ImportRow> tratados;
    for (const ImportRow &fila : rows)
        if (!fila.Escribiendose && fila.Estado != u"aceptado")
            tratados.append(fila);
    return tratados;
}

void Resumir(const ImportTotals &totals, bool dryRun)
{
    if (dryRun)
        PrintLine(
            stderr,
            u"%1 archivos: %2 aceptados, %3 duplicados, %4 rechazados, %5 fallidos (revisión previa; nada se "
            u"subió)"_s.arg(totals.Files)
                .arg(totals.Accepted)
                .arg(totals.Duplicates)
                .arg(totals.Rejected)
                .arg(totals.Failed));
    else
        PrintLine(stderr,
                  u"%1 archivos: %2 importados, %3 duplicados, %4 rechazados, %5 fallidos"_s.arg(totals.Files)
                      .arg(totals.Imported)
                      .arg(totals.Duplicates)
                      .arg(totals.Rejected)
                      .arg(totals.Failed));
}

void Entregar(const ImportOptions &options, const QList<ImportRow> &rows, ImportProgress &progress)
{
    if (!options.Report.isEmpty())
        WriteReport(options.Report, rows);
    if (!options.RejectedDir.isEmpty())
        for (const QString &problema : CopyRejected(options.RejectedDir, rows))
            progress.Message(problema);
}

// --watch: rounds over the files that settled since the last look, until SIGTERM.
QList<ImportRow> Vigilar(const ImportOptions &options, ImportSession &session, ImportProgress &progress)
{
    CapturarTerminacion();
    QList<ImportRow> todas;
    QHash<QString, Huella> vistas;      // what each file looked like at the last look
    QHash<QString, Huella> procesadas;  // what each file looked like when a round handled it
    QHash<QString, qsizetype> posicion; // each file's row in `todas`
    progress.Message(
        u"Vigilando %1; termine con SIGTERM (kill) o Ctrl+C."_s.arg(options.Folders.join(u", "_s)));
    while (!gDetener) {
        QStringList listos;
        QHash<QString, Huella> ahora;
        for (const QString &archivo : FilesOf(options.Folders)) {
            const Huella huella = HuellaDe(archivo);
            ahora.insert(archivo, huella);
            // Settled: the same at two looks in a row, and not handled in this state already.
            if (vistas.value(archivo) == huella && procesadas.value(archivo) != huella)
                listos.append(archivo);
        }
        vistas = ahora;
        if (!listos.isEmpty()) {
            const QList<ImportRow> tratados =
                Tratados(session.Round(listos, progress, [] { return gDetener != 0; }));
            // A file handled again (it changed after a round took it) is reported as it is now.
            for (const ImportRow &fila : tratados) {
                procesadas.insert(fila.Archivo, vistas.value(fila.Archivo));
                const auto previa = posicion.constFind(fila.Archivo);
                if (previa != posicion.constEnd()) {
                    todas[*previa] = fila;
                } else {
                    posicion.insert(fila.Archivo, todas.size());
                    todas.append(fila);
                }
            }
            Entregar(options, todas, progress);
        }
        for (int i = 0; i < 10 && !gDetener; ++i)
            QThread::msleep(50);
    }
    return todas;
}

} // namespace

QStringList FilesOf(const QStringList &paths)
{
    FileList lista(paths);
    return lista.Next(lista.Count());
}

int RunImport(const ImportOptions &options)
{
    FileList files(options.Folders);
    ImportProgress progress(ImportProgress::StandardErrorIsTerminal());
    ImportSession session(options);

    ImportTotals totals;
    qsizetype asentados = 0; // journal files settled: not among the files seen
    if (options.Watch) {
        QList<ImportRow> todas = Vigilar(options, session, progress);
        const QList<ImportRow> asentadas = session.Settle(progress);
        asentados = asentadas.size();
        if (!asentadas.isEmpty() && !options.Report.isEmpty())
            WriteReport(options.Report, todas + asentadas);
        totals = TotalsOf(todas + asentadas);
    } else {
        // The rows go to the report as each part of the files ends: none is kept.
        std::optional<ReportWriter> report;
        if (!options.Report.isEmpty())
            report.emplace(options.Report);
        const auto siguientes = [&files](qsizetype cuantos) { return files.Next(cuantos); };
        try {
            session.Round(files.Count(), siguientes, progress, {}, [&](QList<ImportRow> &rows) {
                // An accepted file the transfer was not handed is not imported.
                if (!options.DryRun)
                    for (ImportRow &fila : rows)
                        if (fila.Estado == u"aceptado") {
                            fila.Estado = u"fallido"_s;
                            fila.Motivo =
                                u"Fallido: el archivo no llegó a la transferencia; vuelva a ejecutar la "
                                u"misma orden."_s;
                        }
                totals += TotalsOf(rows);
                if (report)
                    report->Append(rows);
                if (!options.RejectedDir.isEmpty())
                    for (const QString &problema : CopyRejected(options.RejectedDir, rows))
                        progress.Message(problema);
            });
            // Their sources are gone: nothing to copy as rejected.
            const QList<ImportRow> asentadas = session.Settle(progress);
            asentados = asentadas.size();
            totals += TotalsOf(asentadas);
            if (report)
                report->Append(asentadas);
        } catch (...) {
            // A run stopped by an error still tells what it did.
            if (report) {
                try {
                    report->Commit();
                } catch (...) {
                }
            }
            throw;
        }
        if (report)
            report->Commit();
    }

    Resumir(totals, options.DryRun);
    const qsizetype vistos = (options.Watch ? totals.Files - asentados : files.Count()) + asentados;
    if (!totals.Reconciled() || totals.Files != vistos)
        throw Exception(u"Las cuentas no cuadran: %1 archivos vistos y %2 contados"_s.arg(vistos).arg(
            totals.Accepted + totals.Imported + totals.Duplicates + totals.Rejected + totals.Failed));
    session.Finish(progress);
    if (options.Json)
        PrintLine(stdout, TotalsJson(totals, options.DryRun));
    // A watch that was asked to end has done its job.
    return options.Watch ? 0 : totals.ExitCode();
}

} // namespace kferrox::tools
