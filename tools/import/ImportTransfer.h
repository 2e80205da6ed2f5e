#pragma once
// The real run of kferrox-import: the accepted files of the bulk load go to the document store
// with several uploads in flight, each through its own client and connection, while this
// thread checks and writes the records with the importer's data module, as the importer's
// bulk transfer does. Every file's step is in the journal, on disk, before the next one starts,
// so a run killed at any moment resumes without storing a file twice or leaving a GUID
// without its row.

#include "tools/import/PreFlight.h"

#include <QList>
#include <QString>

#include <functional>

namespace kferrox {
class TDtmFerrox;
class TNodoFerrox;
} // namespace kferrox

namespace kferrox::tools {

class ImportHistory;
class ImportJournal;
class StoreTickets;

struct TransferSettings {
    QString Url;
    qint32 Empresa = 0;
    int Jobs = 8;
    // The document store's tickets, renewed by the transfer's thread; none without.
    StoreTickets *Tickets = nullptr;
    // Asked before each file is started: true lets the files in flight end and starts no other.
    std::function<bool()> Detener;
};

// Transfers the files of the rows still "aceptado" (handed over by `cargaMasiva`) and turns each
// into "importado" (with the GUID that holds it), "duplicado" (the store already holds that
// content under the record's attachment) or "fallido" (with the reason). `hecho` is told of
// each row as it ends. The data module's Usuario is the user the records are written as.
void TransferAccepted(TDtmFerrox &dtm, const TNodoFerrox &cargaMasiva, const TransferSettings &settings,
                      ImportJournal &journal, ImportHistory &history, QList<ImportRow> &rows,
                      const std::function<void(const ImportRow &)> &hecho = {});

} // namespace kferrox::tools
