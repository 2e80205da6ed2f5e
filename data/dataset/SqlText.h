#pragma once
// Reading SQL text the way the dataset components need: the ":NAME" parameters it names
// (outside quoted literals and "::" casts) and the engine's conditional blocks.

#include <QString>
#include <QStringList>

namespace kferrox {

// Parameter names in order of first appearance, each once, as written.
QStringList SqlParamNames(const QString &sql);

struct PositionalSql {
    QString Text;            // every ":NAME" replaced by "?"
    QStringList Occurrences; // the name of each "?", in order, repeats included
};
PositionalSql SqlToPositional(const QString &sql);

// Keeps the text of each "{IF ENGINE}" ... "{fi}" block whose engine is `engine` (for
// example MSSQL, ORA, PG, SQLITE) and drops the other blocks whole. Markers are not
// case-sensitive. A block without its "{fi}" raises EDatabaseError.
QString ExpandConditionalBlocks(const QString &sql, const QString &engine);

} // namespace kferrox
