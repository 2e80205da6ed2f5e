#pragma once
// The contents a review has seen, by SHA-256, each with the first file that had it, for the
// duplicates within a run. Kept in a scratch database, so its memory does not grow with the
// number of files.

#include "tools/import/ScratchDatabase.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QString>

#include <optional>

namespace kferrox::tools {

class SeenContents {
public:
    SeenContents();

    // The first file seen with `sha256` (raw bytes); without one, `archivo` becomes it.
    std::optional<QString> SeenOrAdd(const QByteArray &sha256, const QString &archivo);

private:
    ScratchDatabase FDb;
    QSqlQuery FBuscar;
    QSqlQuery FAgregar;
};

} // namespace kferrox::tools
