#include "tools/import/ImportReport.h"

#include "core/Errors.h"

#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

namespace {

QString Campo(const QString &texto)
{
    if (!texto.contains(u',') && !texto.contains(u'"') && !texto.contains(u'\n') && !texto.contains(u'\r'))
        return texto;
    return u"\""_s + QString(texto).replace(u"\""_s, u"\"\""_s) + u"\""_s;
}

} // namespace

ImportTotals TotalsOf(const QList<ImportRow> &rows)
{
    ImportTotals totals;
    for (const ImportRow &row : rows) {
        ++totals.Files;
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
    if (dryRun)
        json += u",\"accepted\":%1"_s.arg(totals.Accepted);
    return json + u"}"_s;
}

namespace {

const QString kCabecera = u"archivo,estado,motivo,empleado,tipo,sha256,guid\r\n"_s;

QString LineasCsv(const QList<ImportRow> &rows)
{
    QString csv;
    for (const ImportRow &row : rows) {
        const QStringList campos{row.Archivo,
                                 row.Estado,
                                 row.Motivo,
                                 row.Empleado ? QString::number(*row.Empleado) : QString(),
                                 row.Tipo ? QString::number(*row.Tipo) : QString(),
                                 row.Sha256,
                                 row.Guid};
        QStringList escritos;
        for (const QString &campo : campos)
            escritos.append(Campo(campo));
        csv += escritos.join(u',') + u"\r\n"_s;
    }
    return csv;
}

} // namespace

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

QString ReportCsv(const QList<ImportRow> &rows)
{
    return kCabecera + LineasCsv(rows);
}

void WriteReport(const QString &fileName, const QList<ImportRow> &rows)
{
    ReportWriter report(fileName);
    report.Append(rows);
    report.Commit();
}

ReportWriter::ReportWriter(const QString &fileName) : FFile(std::make_unique<QSaveFile>(fileName))
{
    if (!FFile->open(QIODevice::WriteOnly) || FFile->write(kCabecera.toUtf8()) < 0)
        Fail();
}

void ReportWriter::Append(const QList<ImportRow> &rows)
{
    if (FFile->write(LineasCsv(rows).toUtf8()) < 0)
        Fail();
}

void ReportWriter::Commit()
{
    if (!FFile->commit())
        Fail();
}

void ReportWriter::Fail()
{
    throw EInOutError(
        u"No se pudo escribir el informe %1: %2"_s.arg(FFile->fileName(), FFile->errorString()));
}

} // namespace kferrox::tools
