#pragma once
// The bulk-load entries of the tree, shared by the importer window's commands and the
// command-line import: finding a program of the definitions by its code and adding a bulk load
// by program or by document type under it.

#include <QString>

#include <optional>

namespace kferrox {

class TArbolFerrox;
class TNodoFerrox;

// The first program node whose `programa` member is `codigo` (without regard to case or the
// spaces around it); nullptr when no definition has it.
TNodoFerrox *BuscarPrograma(const TArbolFerrox &arbol, const QString &codigo);

// Adds the bulk load as the last child of `programa`: by program (each name gives the type)
// without `tipDocu`, else of that document type, whose name the node shows.
TNodoFerrox *AgregarCargaMasiva(TArbolFerrox &arbol, TNodoFerrox *programa, std::optional<qint32> tipDocu,
                                const QString &nomDocu = {});

} // namespace kferrox
