#include "tools/import/FileList.h"

#include "core/CommandLine.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

namespace {

// A name as UTF-16 big-endian bytes: SQLite compares blobs byte by byte, which is then the
// order of QString::compare (UTF-16 code units), where UTF-8 text would put the characters
// beyond U+FFFF after U+E000..U+FFFF.
QByteArray Clave(const QString &nombre)
{
    QByteArray clave(nombre.size() * 2, Qt::Uninitialized);
    qToBigEndian<char16_t>(nombre.utf16(), nombre.size(), clave.data());
    return clave;
}

QString Nombre(const QByteArray &clave)
{
    QString nombre(clave.size() / 2, Qt::Uninitialized);
    qFromBigEndian<char16_t>(clave.constData(), nombre.size(), nombre.data());
    return nombre;
}

} // namespace

FileList::FileList(const QStringList &paths)
    : FDb(u"la lista de archivos"_s,
          {u"CREATE TABLE archivos (ruta INTEGER NOT NULL, nombre BLOB NOT NULL, PRIMARY KEY (ruta, nombre)) "
           u"WITHOUT ROWID"_s})
{
    QSqlQuery insertar = FDb.Prepare(u"INSERT INTO archivos (ruta, nombre) VALUES (?, ?)"_s);
    FDb.Begin();
    for (const QString &path : paths) {
        const QFileInfo info(path);
        const int ruta = int(FPrefijos.size());
        if (info.isFile()) {
            FPrefijos.append(info.absoluteFilePath());
            FDb.Run(insertar, {ruta, QByteArray("")});
            ++FCount;
        } else if (info.isDir()) {
            // One name at a time: QDir's sorted listing holds a QFileInfo for every file at once.
            FPrefijos.append(info.absoluteFilePath() + u'/');
            QDirIterator entradas(FPrefijos.last(), QDir::Files | QDir::Hidden);
            while (entradas.hasNext()) {
                entradas.next();
                FDb.Run(insertar, {ruta, Clave(entradas.fileName())});
                ++FCount;
            }
        } else {
            cli::CommandLine::Refuse(u"No existe la carpeta o el archivo %1"_s.arg(path));
        }
    }
    FDb.Commit();
    FLectura = FDb.Prepare(u"SELECT ruta, nombre FROM archivos ORDER BY ruta, nombre"_s);
}

QStringList FileList::Next(qsizetype cuantos)
{
    if (!FLeyendo) {
        FDb.Run(FLectura);
        FLeyendo = true;
    }
    QStringList parte;
    while (parte.size() < cuantos && FLectura.next())
        parte.append(FPrefijos.at(FLectura.value(0).toInt()) + Nombre(FLectura.value(1).toByteArray()));
    return parte;
}

} // namespace kferrox::tools
