#pragma once
// Command line of kferrox-docstore.

#include "servers/common/TlsContext.h"
#include "servers/common/TrustedProxies.h"

#include <QString>

namespace kferrox::cli {
class CommandLine;
}

namespace kferrox {

// --s3 and what goes with it: the bytes in an S3 bucket, the index in PostgreSQL.
struct ObjectStoreOptions {
    QString Endpoint;                  // --s3: empty for the local folder
    QString Bucket;                    // --s3-bucket
    QString CredentialsFile;           // --s3-credentials
    QString Db;                        // --db: postgresql://user@host[:port]/db
    QString DbPasswordFile;            // --db-password-file
    qint64 SweepAfterMs = 3600 * 1000; // --sweep-after: the grace period and the sweep's period

    bool Enabled() const { return !Endpoint.isEmpty(); }
};

struct ServerOptions {
    QString DataDir;
    QString Listen = QStringLiteral("127.0.0.1");
    int Port = 8720;
    servers::TlsFiles Tls;                  // HTTPS, and with a client CA only clients with its certificates
    servers::TrustedProxies TrustedProxies; // --trusted-proxy: whose X-Forwarded-For names the client
    qint64 MaxSize = 100ll * 1024 * 1024;
    bool Multipart = false;
    QString BackupDir;     // --backup: copy the store there and stop
    QString RestoreDir;    // --restore: fill the (empty) data folder from this copy and stop
    QString TicketKeyFile; // --require-ticket: the application server's ticket key
    // --migrate-to-s3: copy the local store of --data to S3 (the options of S3) and stop
    bool MigrateToS3 = false;
    ObjectStoreOptions S3;
};

// Declares the options on `commandLine`.
void AddServerOptions(cli::CommandLine &commandLine);
// Reads them back; raises cli::EUsageError naming the option that cannot be used.
ServerOptions ReadServerOptions(const cli::CommandLine &commandLine);
// "100M", "512K", "2G", "1048576": bytes; -1 when the text is not a size.
qint64 ParseSize(const QString &text);
// "90s", "15m", "1h", "2d", "3600" (seconds): milliseconds; -1 when the text is not a duration.
qint64 ParseDuration(const QString &text);

} // namespace kferrox
