#pragma once
// Command line of kferrox-import: where the application server is, who logs in, the company,
// the program and document type of the bulk load, the folders, and what to write.

#include "core/CommandLine.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kferrox::tools {

struct ImportOptions {
    QString AppServerHost;
    quint16 AppServerPort = 8710;
    QString User;
    QString PasswordFile;
    int Empresa = 0;
    QString DocStoreUrl; // empty: the company's document-store entry in GN_WEBSE
    QString Programa;
    std::optional<qint32> Tipo; // none: a bulk load by program, each name gives the type
    bool DryRun = false;
    QString Report;
    bool Json = false;
    QString Journal; // empty: DefaultJournalPath under the state folder
    int Jobs = 8;
    QString RejectedDir; // empty: rejected files are not copied
    bool Watch = false;
    QStringList Folders;
};

void AddImportOptions(cli::CommandLine &commandLine);
// Raises cli::EUsageError naming what is missing or wrong.
ImportOptions ReadImportOptions(const cli::CommandLine &commandLine);

} // namespace kferrox::tools
