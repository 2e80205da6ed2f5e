#include "servers/docstore/StoredFileRows.h"

#include "servers/docstore/StoreDatabase.h"
#include "servers/docstore/StorePaths.h"

namespace kferrox {

QByteArray SelectStoredFiles(const char *rest)
{
    return QByteArray("SELECT f.key, f.current, a.guid, f.empresa, f.tabla, f.programa, f.llave, f.archivo, "
                      "f.tipo, f.size, f.sha256, f.stored ") +
           rest;
}

StoredFile ReadStoredFile(const Statement &query, const StorePaths &paths)
{
    StoredFile file;
    file.Key = query.Int(0);
    file.Current = query.Int(1);
    file.Guid = query.Text(2);
    file.Empresa = qint32(query.Int(3));
    file.Tabla = query.Text(4);
    file.Programa = query.Text(5);
    file.Llave = query.Text(6);
    file.Archivo = query.Text(7);
    file.Tipo = qint32(query.Int(8));
    file.Size = query.Int(9);
    file.Sha256 = query.Text(10);
    file.Stored = QDateTime::fromString(query.Text(11), Qt::ISODateWithMs);
    file.Path = paths.FilePath(file.Guid, file.Current);
    return file;
}

void DeleteStoredFileRow(sqlite3 *db, const StoredFile &file)
{
    Statement row(db, "DELETE FROM files WHERE key = ? AND current = ?");
    row.Bind(1, file.Key).Bind(2, file.Current);
    row.Step();
    Statement empty(db, "DELETE FROM attachments WHERE key = ?1 AND NOT EXISTS"
                        " (SELECT 1 FROM files WHERE key = ?1)");
    empty.Bind(1, file.Key);
    empty.Step();
}

} // namespace kferrox
