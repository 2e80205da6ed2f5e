// kferrox-docstore-client: the document-store client object, from the command line.

#include "tools/docstore-client/ClientCommand.h"

#include <QStringList>

#include <cstdio>

using namespace kferrox;

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.size() == 1 &&
        (arguments.first() == QLatin1String("--help") || arguments.first() == QLatin1String("-h"))) {
        std::fputs(ClientUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    QString error;
    const std::optional<ClientCommand> command = ParseClientCommand(arguments, error);
    if (!command) {
        std::fprintf(stderr, "kferrox-docstore-client: %s\n%s", error.toLocal8Bit().constData(),
                     ClientUsage().toLocal8Bit().constData());
        return 2;
    }
    return RunClientCommand(*command, stdout, stderr);
}
