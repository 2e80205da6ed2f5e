#include "tools/import/ImportReport.h"

using namespace Qt::StringLiterals;

namespace kferrox::tools {

ImportTotals TotalsOf(const QList<ImportRow> &rows)
{
    ImportTotals totals;
    for (const ImportRow &row : rows) {
        ++totals.Files;
        // The states are compared as text, and one that matches none of the four counts as failed.
        // Each row therefore lands in exactly one counter, which is what Reconciled checks.
        if (row.Estado == u"aceptado")
            ++totals.Accepted;
        else if (row.Estado == u"importado")
            ++totals.Imported;
        else if (row.Estado == u"duplicado")
            ++totals.Duplicates;
        else if (row.Estado == u"rechazado")
            ++totals.Rejected;
        else
            ++totals.Failed;
    }
    return totals;
}

QString TotalsJson(const ImportTotals &totals, bool dryRun)
{
    // Written by hand: QJsonObject would sort the keys, and readers expect them in this order.
    QString json =
        u"{\"files\":%1,\"imported\":%2,\"duplicates\":%3,\"rejected\":%4,\"failed\":%5"_s.arg(totals.Files)
            .arg(totals.Imported)
            .arg(totals.Duplicates)
            .arg(totals.Rejected)
            .arg(totals.Failed);
    // Left out of a real run, where the caller has already turned leftover accepted rows into
    // failed ones or, in a watch, dropped them.
    if (dryRun)
        json += u",\"accepted\":%1"_s.arg(totals.Accepted);
    return json + u"}"_s;
}

ImportTotals &operator+=(ImportTotals &totals, const ImportTotals &other)
{
    totals.Files += other.Files;
    totals.Accepted += other.Accepted;
    totals.Imported += other.Imported;
    totals.Duplicates += other.Duplicates;
    totals.Rejected += other.Rejected;
    totals.Failed += other.Failed;
    return totals;
}

} // namespace kferrox::tools
