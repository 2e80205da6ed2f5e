#include "tools/import/SeenContents.h"

using namespace Qt::StringLiterals;

namespace kferrox::tools {

SeenContents::SeenContents()
    : FDb(u"los contenidos revisados"_s,
          {u"CREATE TABLE vistos (sha256 BLOB PRIMARY KEY, archivo TEXT NOT NULL) WITHOUT ROWID"_s}),
      FBuscar(FDb.Prepare(u"SELECT archivo FROM vistos WHERE sha256 = ?"_s)),
      FAgregar(FDb.Prepare(u"INSERT INTO vistos (sha256, archivo) VALUES (?, ?)"_s))
{
}

std::optional<QString> SeenContents::SeenOrAdd(const QByteArray &sha256, const QString &archivo)
{
    FDb.Run(FBuscar, {sha256});
    if (FBuscar.next()) {
        const QString previo = FBuscar.value(0).toString();
        FBuscar.finish();
        return previo;
    }
    FBuscar.finish();
    FDb.Run(FAgregar, {sha256, archivo});
    return std::nullopt;
}

} // namespace kferrox::tools
