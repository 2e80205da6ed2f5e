#pragma once
// What kferrox-import tells at the end: the per-file CSV, the totals and their JSON form.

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

// {"files":N,"imported":N,"duplicates":N,"rejected":N,"failed":N}, with "accepted":N in a dry run.
QString TotalsJson(const ImportTotals &totals, bool dryRun);

// The CSV text, header "archivo,estado,motivo,empleado,tipo,sha256,guid", fields quoted where
// they need it (RFC 4180), lines ended by CR LF.
QString ReportCsv(const QList<ImportRow> &rows);
// Writes it in UTF-8; raises EInOutError with the reason.
void WriteReport(const QString &fileName, const QList<ImportRow> &rows);

} // namespace kferrox::tools
