// kferrox-import: the importer's bulk load from the command line, for folders of scans.

#include "core/CommandLine.h"
#include "tools/import/ImportCommand.h"
#include "tools/import/ImportOptions.h"

#include <QCoreApplication>

using namespace kferrox;
using namespace Qt::StringLiterals;

// The options are read inside the callable, once cli::Run has parsed the arguments. Qt is given a
// count of 1, so it sees just the program name, and qtArgc is declared before app because Qt keeps
// a reference to it.
int main(int argc, char **argv)
{
    cli::CommandLine commandLine(u"kferrox-import"_s,
                                 u"Carga masiva de anexos sin la ventana del importador: revisa cada archivo "
                                 u"con las reglas del importador y escribe un informe."_s);
    tools::AddImportOptions(commandLine);
    return cli::Run(commandLine, cli::ArgumentsOf(argc, argv), [&] {
        int qtArgc = 1;
        QCoreApplication app(qtArgc, argv);
        return tools::RunImport(tools::ReadImportOptions(commandLine));
    });
}
