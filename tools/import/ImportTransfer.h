#pragma once
// The real run of kferrox-import: the accepted files of the bulk load go through the
// importer's own transfer (its checks, uploads, log lines and GUID recording), one by one.

#include "tools/import/PreFlight.h"

#include <QList>
#include <QString>

namespace kferrox {
class TDtmFerrox;
class TNodoFerrox;
} // namespace kferrox

namespace kferrox::tools {

// Transfers the accepted files of `cargaMasiva` to the store at `url` and turns their rows into
// "importado" (with the GUID that holds them) or "fallido" (with the transfer's reason).
void TransferAccepted(TDtmFerrox &dtm, const TNodoFerrox &cargaMasiva, const QString &url, qint32 empresa,
                      const QString &usuario, QList<ImportRow> &rows);

} // namespace kferrox::tools
