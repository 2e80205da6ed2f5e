#pragma once
// Command line of kferrox-docstore.

#include "servers/common/TlsContext.h"

#include <QString>

namespace kferrox::cli {
class CommandLine;
}

namespace kferrox {

struct ServerOptions {
    QString DataDir;
    QString Listen = QStringLiteral("127.0.0.1");
    int Port = 8720;
    servers::TlsFiles Tls; // HTTPS, and with a client CA only clients with its certificates
    qint64 MaxSize = 100ll * 1024 * 1024;
    bool Multipart = false;
    QString BackupDir;     // --backup: copy the store there and stop
    QString RestoreDir;    // --restore: fill the (empty) data folder from this copy and stop
    QString TicketKeyFile; // --require-ticket: the application server's ticket key
};

// Declares the options on `commandLine`.
void AddServerOptions(cli::CommandLine &commandLine);
// Reads them back; raises cli::EUsageError naming the option that cannot be used.
ServerOptions ReadServerOptions(const cli::CommandLine &commandLine);
// "100M", "512K", "2G", "1048576": bytes; -1 when the text is not a size.
qint64 ParseSize(const QString &text);

} // namespace kferrox
