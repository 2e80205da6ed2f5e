// The importer's tree definitions (DAT_FEXD): read alone, then built into the tree as the
// company change does with the server's answer. A definition that cannot be read is
// reported and left out; the rest still builds.

#include "FuzzInput.h"

#include "core/Errors.h"
#include "importer/ArbolFerrox.h"
#include "importer/DefinicionesArbol.h"

using namespace Qt::StringLiterals;
using namespace kferrox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString json = QString::fromUtf8(fuzz::Bytes(data, size));
    try {
        const TDefinicionArbol arbol = LeerDefinicionArbol(json, u"Fuente 1"_s);
        for (const TModuloDefinido &modulo : arbol.Modulos)
            TextoModulo(modulo.Nombre);
        TArbolFerrox tree;
        const Variant definiciones = Variant::Array({Variant(), Variant(json), Variant(json)});
        ConstruirArbol(tree, Variant::Array({Variant(0), definiciones}), {u"Fuente 1"_s});
    } catch (const Exception &) {
    }
    return 0;
}
