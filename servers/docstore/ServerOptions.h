#pragma once
// Command line of kferrox-docstore.

#include <QString>
#include <QStringList>

#include <optional>

namespace kferrox {

struct ServerOptions {
    QString DataDir;
    QString Listen = QStringLiteral("127.0.0.1");
    int Port = 8720;
    qint64 MaxSize = 100ll * 1024 * 1024;
    bool Multipart = false;
};

// Parses the arguments (without the program name). On an error or --help, returns nothing
// and puts the text to show in `message` (usage on --help, the error otherwise).
std::optional<ServerOptions> ParseServerOptions(const QStringList &arguments, QString &message, bool &help);
QString ServerUsage();
// "100M", "512K", "2G", "1048576": bytes; -1 when the text is not a size.
qint64 ParseSize(const QString &text);

} // namespace kferrox
