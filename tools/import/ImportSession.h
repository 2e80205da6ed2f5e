#pragma once
// One kferrox-import session: logged in to the application server, the company's settings and
// tree definitions read, the program and its bulk load found, the tool's state opened. Each
// round reviews a list of files and, unless it is a dry run, transfers the accepted ones; a run
// has one round, --watch one per batch of files that settled.

#include "data/remote/SDCOMConnection.h"
#include "host/SessionContext.h"
#include "importer/ArbolFerrox.h"
#include "importer/DFerrox.h"
#include "tools/import/HeadlessUi.h"
#include "tools/import/ImportOptions.h"
#include "tools/import/ImportState.h"
#include "tools/import/ImportTransfer.h"
#include "tools/import/PreFlight.h"
#include "tools/transfer-window/AppServerSession.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace kferrox::tools {

class BatchRecords;
class ImportProgress;
class KnownPersons;
class StoreTickets;

class ImportSession {
public:
    // Logs in and finds the program; raises cli::EUsageError for a program or type the company
    // lacks, and what the servers answer otherwise.
    explicit ImportSession(const ImportOptions &options);
    ~ImportSession();

    // Receives the rows of each part of a round as soon as they are final, in the files' order.
    using RowsSink = std::function<void(QList<ImportRow> &rows)>;
    static constexpr qsizetype kFilesPerPart = 512;

    // The next `cuantos` files of a round in their order (fewer at the end, none after it).
    using NextFiles = std::function<QStringList(qsizetype cuantos)>;

    // The review of the `total` files, then, in a real run, their transfer, a part of the files
    // at a time. Rows still "aceptado" after a real round were not started because `detener`
    // said so. With `entregar` the rows go there and the round returns none.
    QList<ImportRow> Round(qsizetype total, const NextFiles &siguientes, ImportProgress &progress,
                           const std::function<bool()> &detener = {}, const RowsSink &entregar = {});
    QList<ImportRow> Round(const QStringList &files, ImportProgress &progress,
                           const std::function<bool()> &detener = {}, const RowsSink &entregar = {});

    // The journal's files whose source is gone (deleted, or its content changed) while the
    // store may hold them without their record: each found recorded is imported, each not
    // recorded is taken out of the store. One row for each file of the store settled so, or
    // that could not be.
    QList<ImportRow> Settle(ImportProgress &progress);

    // The run ends: the journal goes once every file in it is recorded or surely out of the
    // store; otherwise it stays for the next run.
    void Finish(ImportProgress &progress);

private:
    // A dry run's question to the store: the accepted rows (the part's files under `carga`) whose
    // content their record's attachment holds are duplicates, those it cannot tell are failed.
    void MarcarGuardados(QList<ImportRow> &rows, const TNodoFerrox &carga);

    const ImportOptions &FOptions;
    HeadlessUi FUi;
    TSessionContext FSession;
    SDCOMConnection FConnection;
    // A run that did not end its session would leave it open for the server's idle limit.
    EndsAppServerSession FFinSesion{FConnection, QStringLiteral("KFerrox")};
    std::unique_ptr<TDtmFerrox> FDtm;
    TArbolFerrox FArbol;
    TNodoFerrox *FPrograma = nullptr;
    QString FNombreTipo;
    TransferSettings FSettings;
    std::unique_ptr<BatchRecords> FLote;
    std::unique_ptr<KnownPersons> FPersonas; // for every round of the run
    std::unique_ptr<ImportHistory> FHistory;
    std::unique_ptr<ImportJournal> FJournal;
    std::unique_ptr<StoreTickets> FTickets; // for every round
};

} // namespace kferrox::tools
