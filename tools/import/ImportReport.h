#pragma once
// What kferrox-import tells at the end: the per-file CSV, the totals and their JSON form.

#include "tools/import/PreFlight.h"

#include <QList>
#include <QSaveFile>
#include <QString>

#include <memory>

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

// The CSV text, header "archivo,estado,motivo,empleado,tipo,sha256,guid", fields quoted where
// they need it (RFC 4180), lines ended by CR LF.
QString ReportCsv(const QList<ImportRow> &rows);
// Writes it in UTF-8; raises EInOutError with the reason.
void WriteReport(const QString &fileName, const QList<ImportRow> &rows);

// The same report written as the rows come, so a run of any size holds none of them: written
// aside and put in place by Commit, so an earlier report is never left half overwritten.
class ReportWriter {
public:
    // Raises EInOutError with the reason.
    explicit ReportWriter(const QString &fileName);
    void Append(const QList<ImportRow> &rows);
    void Commit();

private:
    void Fail();
    std::unique_ptr<QSaveFile> FFile;
};

} // namespace kferrox::tools
