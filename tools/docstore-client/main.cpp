// kferrox-docstore-client: the document-store client object, from the command line.

#include "core/CommandLine.h"
#include "tools/docstore-client/ClientCommand.h"

#include <cstdio>

using namespace kferrox;
using namespace Qt::StringLiterals;

// Declares the options before cli::Run gets the arguments, since the set of known options must be
// complete by then. The command is read inside the lambda, when Run calls it, and its result
// becomes the exit code.
int main(int argc, char **argv)
{
    cli::CommandLine commandLine(u"kferrox-docstore-client"_s,
                                 u"El cliente del almacén de documentos, para el operador: comprueba el "
                                 u"servicio, sube, lista y descarga anexos."_s);
    AddClientOptions(commandLine);
    return cli::Run(commandLine, cli::ArgumentsOf(argc, argv),
                    [&] { return RunClientCommand(ReadClientCommand(commandLine), stdout, stderr); });
}
