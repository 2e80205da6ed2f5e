#pragma once
// One file handed to the transfer, filled from the importer's hand-over array, and the list
// that owns the entries of one transfer.

#include "core/Variant.h"

#include <QString>

#include <memory>
#include <vector>

namespace kferrox {

struct TInfoAnexo {
    QString RadTabl; // table of the record the file belongs to ("BI_EMPDO" or a program's own)
    QString ProCodi; // program code, sent as PROGRAMA of the storage key
    QString NomProg; // carried only
    QString FldBrow; // column of RadTabl holding the person's identification
    QString TypEmpl; // carried only; not filled from the hand-over
    QString AdjGuid; // GUID of the entry's record, filled during the transfer
    double CodEmpl = 0;
    qint32 CodEmpr = 0;
    qint32 TipDocu = 0;
    QString NmbFile; // full path of the file

    // Elements 0 to 8 of the hand-over array: RadTabl, CodEmpr, CodEmpl, ProCodi, NomProg,
    // AdjGuid, TipDocu, NmbFile, FldBrow. Later elements are ignored. Raises EConvertError
    // for a shorter array or a value of the wrong kind.
    static std::unique_ptr<TInfoAnexo> DesdeArreglo(const Variant &PDataIN);
};

using TListaAnexos = std::vector<std::unique_ptr<TInfoAnexo>>;

} // namespace kferrox
