#pragma once
// --rejected-dir: a copy of every rejected file, with a ".motivo.txt" beside it that tells why
// and what to do, so a clerk can fix them in one place. The sources are never moved.

#include "tools/import/PreFlight.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kferrox::tools {

// Copies the rejected rows' files into `carpeta` (created when missing). A name already there
// with other content gets a number ("1020_3_a (2).pdf"), the same content is kept once. Returns
// what could not be copied, one message each.
QStringList CopyRejected(const QString &carpeta, const QList<ImportRow> &rows);

} // namespace kferrox::tools
