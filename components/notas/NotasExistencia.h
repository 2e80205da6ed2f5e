#pragma once
// Whether notes exist for a window or a field value: the count the notes window and the notes
// button's picture rest on.

#include <QString>

namespace kferrox {

class SClientDataSet;
class TCustomRemoteServer;

namespace notas {

// Counts with `qryExiste` (provider DtsPExiste), which is left closed. An empty field name
// (blanks count as empty) asks for window-level notes.
bool ContarNotas(SClientDataSet &qryExiste, const QString &usuario, const QString &forma,
                 const QString &campo, const QString &tema);
// The same with a dataset of its own on `servidor`.
bool ContarNotas(TCustomRemoteServer *servidor, const QString &usuario, const QString &forma,
                 const QString &campo, const QString &tema);

} // namespace notas
} // namespace kferrox
