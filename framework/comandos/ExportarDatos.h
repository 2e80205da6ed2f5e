#pragma once
// Export of a process window's current dataset: tab-separated text (one line per record,
// CR LF, the locale's encoding) and the XML data packet. A file is written beside its target
// and moved over it, so a failed export leaves the old file (or none), never half a file.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kferrox {

class TClientDataSet;
class TDataSet;
class TField;

class TExportarDatos {
public:
    // A field is written when it is not calculated and, unless the user is an auditor, is
    // none of the audit columns ACT_USUA, ACT_HORA, ACT_ESTA.
    static bool CampoExportable(const TField &pCampo, bool pBoAuditor);

    // A field's text as the export writes it: tabs and line breaks inside become spaces, so
    // every record stays one line with the same columns.
    static QString ValorTexto(const QString &pStValor);

    // Walks the dataset from its first record, each line the written fields joined by tabs,
    // and leaves it on the record it was on. Lines gathered before an error are kept in
    // `pLineas` when the error escapes.
    static void LineasTexto(TDataSet &pDataset, bool pBoAuditor, QStringList &pLineas);

    // Raise EInOutError naming the file when it cannot be written.
    static void GuardarTexto(TDataSet &pDataset, bool pBoAuditor, const QString &pStArchivo);
    static void GuardarXML(const TClientDataSet &pDataset, const QString &pStArchivo);
    static void EscribirArchivo(const QString &pStArchivo, const QByteArray &pBytes);
};

} // namespace kferrox
