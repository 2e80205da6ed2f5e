#pragma once
// One stored file as the store records it, and the longest texts its header columns hold.

#include <QDateTime>
#include <QString>

namespace kferrox {

struct StoredFile {
    qint64 Key = 0;
    qint64 Current = 0;
    QString Guid;
    qint32 Empresa = 0;
    QString Tabla;
    QString Programa;
    QString Llave;
    QString Archivo;
    qint32 Tipo = 0;
    qint64 Size = 0;
    QString Sha256;
    QDateTime Stored;
    QString Path; // where the bytes are: an absolute path (local folder) or the object's key (S3)
};

// The longest texts (in characters) the header columns of a file hold: TABLA as a table name of
// the suite (GN_CORMT.NOM_TABL), PROGRAMA as a program code (COD_PROG), LLAVE and FILE as a
// file name on the store's file system. The service refuses longer ones.
struct StoredFileLimits {
    static constexpr qsizetype Tabla = 30;
    static constexpr qsizetype Programa = 8;
    static constexpr qsizetype Llave = 255;
    static constexpr qsizetype Archivo = 255;
};

// Who chose the GUID of an upload: a GUID the service just made names no attachment yet.
enum class GuidOrigin { Given, Generated };

} // namespace kferrox
