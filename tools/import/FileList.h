#pragma once
// The files of a run: those of each folder given (without subfolders) in QDir::Name's order,
// names compared as they are, case included, and the files named, in the order of the paths.
// The names wait in a scratch database and are read back a part at a time, so a folder of any
// size costs the same memory.

#include "tools/import/ScratchDatabase.h"

#include <QSqlQuery>
#include <QStringList>

namespace kferrox::tools {

class FileList {
public:
    // Lists the paths; raises cli::EUsageError for one that is neither a folder nor a file, and
    // EInOutError when the temporary folder cannot take the names.
    explicit FileList(const QStringList &paths);

    qsizetype Count() const { return FCount; }
    // The next `cuantos` files (fewer at the end, none after it).
    QStringList Next(qsizetype cuantos);

private:
    ScratchDatabase FDb;
    QStringList FPrefijos; // per path given: its folder with a slash, or the file itself
    qsizetype FCount = 0;
    QSqlQuery FLectura;
    bool FLeyendo = false;
};

} // namespace kferrox::tools
