#pragma once
// Command line of kferrox-transfer-window: where the servers are, who logs in, the mode and
// the entries to hand to the transfer window.

#include "core/CommandLine.h"
#include "core/Variant.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kferrox::tools {

struct TransferWindowOptions {
    QString AppServerHost = QStringLiteral("127.0.0.1");
    quint16 AppServerPort = 8710;
    QString User;
    QString PasswordFile; // empty: ask on the terminal
    int Empresa = 1;
    QString DocStoreUrl; // empty: the company's document-store entry in GN_WEBSE
    bool EsMasivo = true;
    bool Run = false;
    QString Screenshot;
    QList<Variant> Entries; // hand-over arrays
};

// "http://host:port", "host:port" or "host". False with a message for anything else.
bool ParseAppServerAddress(const QString &text, QString &host, quint16 &port, QString &message);

// One hand-over array written as a JSON array: text, numbers, true/false and null (unassigned),
// e.g. ["BI_EMPDO", 1, 1020304050, "BIEMPDO", "", "", 3, "/srv/anexos/a.pdf", "COD_EMPL"].
// Raises EConvertError naming what is wrong.
Variant ParseEntry(const QString &json);
// One entry per line; blank lines and lines starting with "#" are skipped. Raises
// EConvertError or EInOutError with the file name and line number.
QList<Variant> ReadEntriesFile(const QString &fileName);

// Declares the program's options on `commandLine`.
void AddTransferWindowOptions(cli::CommandLine &commandLine);
// Reads them from a parsed command line. Raises cli::EUsageError naming the option that
// cannot be used, EConvertError or EInOutError for an entry that cannot be read.
TransferWindowOptions ReadTransferWindowOptions(const cli::CommandLine &commandLine);

} // namespace kferrox::tools
