#pragma once
// The pictures of the importer's tree, drawn in code at any size: a folder for modules, a
// window for programs, a person, a stack of sheets for bulk loads, a sheet for document types,
// and a sheet with a green tick or a red cross for accepted and rejected files.

#include <QIcon>

namespace kferrox {

// The picture of a node kind (TipoNodo); a null icon for an unknown kind.
QIcon IconoNodo(int tipo);

} // namespace kferrox
