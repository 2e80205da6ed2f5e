#pragma once
// A report saved as a PDF file. The file is written beside its target and moved over it
// once complete, so a failure leaves the previous file (or none), never half a file.

#include <QString>

namespace kferrox {

class TDefinicionReporte;

// False with the reason (naming the file and what to do) when the file cannot be written.
bool GuardarReportePdf(const TDefinicionReporte &pReporte, const QString &pStArchivo,
                       QString *pStError = nullptr);

} // namespace kferrox
