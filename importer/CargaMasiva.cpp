/*
 * Walks the definition tree depth first to find a program by its code, and hangs bulk-load nodes
 * under a program, each with its own copy of that program's record.
 */
#include "importer/CargaMasiva.h"

#include "core/TextUtils.h"
#include "importer/ArbolFerrox.h"

#include <memory>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

TNodoFerrox *Buscar(TNodoFerrox *nodo, const QString &codigo)
{
    // A child is tested before its own descendants, and the node passed in is not tested itself.
    for (int i = 0; i < nodo->Hijos(); ++i) {
        TNodoFerrox *hijo = nodo->Hijo(i);
        if (hijo->Tipo() == TipoNodo::Programa && hijo->Registro() &&
            hijo->Registro()->ProCodi.trimmed().compare(codigo, Qt::CaseInsensitive) == 0)
            return hijo;
        if (TNodoFerrox *encontrado = Buscar(hijo, codigo))
            return encontrado;
    }
    return nullptr;
}

} // namespace

TNodoFerrox *BuscarPrograma(const TArbolFerrox &arbol, const QString &codigo)
{
    const QString buscado = codigo.trimmed();
    // A blank code stops here; otherwise it would match a program whose ProCodi is blank.
    return buscado.isEmpty() ? nullptr : Buscar(arbol.Raiz(), buscado);
}

TNodoFerrox *AgregarCargaMasiva(TArbolFerrox &arbol, TNodoFerrox *programa, std::optional<qint32> tipDocu,
                                const QString &nomDocu)
{
    auto registro = std::make_unique<TRecGnDataX>();
    // Copies just the TRecFerrox part, so `programa` must carry a record; the next two assignments
    // then override copied or default values.
    static_cast<TRecFerrox &>(*registro) = *programa->Registro();
    registro->CodEmpl = 0;
    registro->TipDocu = tipDocu.value_or(-1);
    // With a type named "Cedula" the text is "Carga Masiva-Cedula[ID(#)_ANEXO.*]".
    const QString texto = tipDocu
                              ? Format(u"%s-%s[%s]"_s, {u"Carga Masiva"_s, nomDocu, u"ID(#)_ANEXO.*"_s})
                              : Format(u"%s[%s]"_s, {u"Carga Masiva anexos."_s, u"ID(#)_TIPO(#)_ANEXO.*"_s});
    return arbol.Agregar(programa, TipoNodo::CargaMasiva, texto, std::move(registro));
}

} // namespace kferrox
