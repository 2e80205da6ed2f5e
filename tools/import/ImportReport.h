#pragma once
// What kferrox-import tells at the end: the per-file CSV, the totals and their JSON form.

#include "importer/InformeAnexos.h"
#include "tools/import/PreFlight.h"

#include <QList>
#include <QString>

namespace kferrox::tools {

struct ImportTotals {
    int Files = 0;
    int Accepted = 0; // a dry run's files that would be imported
    int Imported = 0;
    int Duplicates = 0;
    int Rejected = 0;
    int Failed = 0;

    // Every file seen is counted once.
    bool Reconciled() const { return Files == Accepted + Imported + Duplicates + Rejected + Failed; }
    // 0 when nothing was rejected or failed, else 1.
    int ExitCode() const { return Rejected + Failed == 0 ? 0 : 1; }
};

ImportTotals TotalsOf(const QList<ImportRow> &rows);
// Adds the counts of `other`.
ImportTotals &operator+=(ImportTotals &totals, const ImportTotals &other);

// {"files":N,"imported":N,"duplicates":N,"rejected":N,"failed":N}, with "accepted":N in a dry run.
QString TotalsJson(const ImportTotals &totals, bool dryRun);

// The CSV report is the importer's own (importer/InformeAnexos.h), which the importer window
// saves from its lists of refused files as well.
inline QString ReportCsv(const QList<ImportRow> &rows)
{
    return InformeCsv(rows);
}
// Raises EInOutError with the reason.
inline void WriteReport(const QString &fileName, const QList<ImportRow> &rows)
{
    EscribirInforme(fileName, rows);
}

// Written as the rows come; put in place by Commit.
class ReportWriter {
public:
    // Raises EInOutError with the reason.
    explicit ReportWriter(const QString &fileName) : FInforme(fileName) {}
    void Append(const QList<ImportRow> &rows) { FInforme.Agregar(rows); }
    void Commit() { FInforme.Confirmar(); }

private:
    TEscritorInforme FInforme;
};

} // namespace kferrox::tools
