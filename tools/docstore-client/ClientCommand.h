#pragma once
// kferrox-docstore-client's command line: parsing and running one command through the
// document-store client object.

#include <QString>
#include <QStringList>

#include <cstdio>

namespace kferrox {

namespace cli {
class CommandLine;
}

struct ClientCommand {
    enum class Kind { IsOnline, Upload, List, Get };
    Kind Command = Kind::IsOnline;
    QString Url;
    qint32 Empresa = 0;
    QString Tabla;
    QString Programa;
    qint32 Tipo = 0;
    QString Guid;
    QString Llave;
    QString File;
    qint32 Key = 0;
    qint32 Current = 0;
    QString Out;
    // The application server's ticket for the company (a store with --require-ticket wants
    // it): the first line of this file, else KFERROX_DOCSTORE_TICKET; neither, none is sent.
    QString TicketFile;
};

// The variable a ticket is taken from when --ticket-file is not given.
inline constexpr char kTicketVariable[] = "KFERROX_DOCSTORE_TICKET";

// Declares the commands and options on `commandLine`.
void AddClientOptions(cli::CommandLine &commandLine);
// Reads the command from a parsed command line. Raises cli::EUsageError naming what is wrong.
ClientCommand ReadClientCommand(const cli::CommandLine &commandLine);
// Runs the command; writes CODIGO_SALIDA=/DESCRIPCION_SALIDA= lines (or, for get without
// --out, the file's bytes) to `out` and problems to `err`. Returns the exit code: 0 when the
// store answered code 0, 1 otherwise.
int RunClientCommand(const ClientCommand &command, FILE *out, FILE *err);

} // namespace kferrox
