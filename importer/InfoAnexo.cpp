/*
 * Turns one hand-over array into an owned entry, checking the array's shape before converting its
 * elements by position.
 */
#include "importer/InfoAnexo.h"

#include "core/Errors.h"

namespace kferrox {

using namespace Qt::StringLiterals;

std::unique_ptr<TInfoAnexo> TInfoAnexo::DesdeArreglo(const Variant &PDataIN)
{
    // The count is asked for only when the value is an array. An array of 8 is reported by its
    // count, any other value by the name of its kind.
    if (!PDataIN.IsArray() || PDataIN.ArrayCount() < 9)
        throw EConvertError(u"Un anexo a transferir se entrega como un arreglo de al menos 9 elementos "
                            u"(tabla, empresa, identificación, programa, nombre del programa, GUID, tipo de "
                            u"documento, archivo, columna); se recibió %1."_s.arg(
                                PDataIN.IsArray() ? u"uno de %1"_s.arg(PDataIN.ArrayCount())
                                                  : Variant::KindName(PDataIN.kind())));
    auto anexo = std::make_unique<TInfoAnexo>();
    // The indexes follow the array's order, not that of the struct's fields. If a conversion
    // raises, the unique_ptr frees the half-filled entry.
    anexo->RadTabl = PDataIN[0].ToString();
    anexo->CodEmpr = PDataIN[1].ToInt();
    anexo->CodEmpl = PDataIN[2].ToDouble();
    anexo->ProCodi = PDataIN[3].ToString();
    anexo->NomProg = PDataIN[4].ToString();
    anexo->AdjGuid = PDataIN[5].ToString();
    anexo->TipDocu = PDataIN[6].ToInt();
    anexo->NmbFile = PDataIN[7].ToString();
    anexo->FldBrow = PDataIN[8].ToString();
    return anexo;
}

} // namespace kferrox
