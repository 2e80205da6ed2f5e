#pragma once
// What the bulk transfers ask of the document store beyond the upload, shared by the
// transfer window's runs and the command-line import: reading a file as it is now, the files
// an attachment holds, and taking out an attachment whose record could not be written.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kferrox {

class TMTOMDBStoreNativeObject;

// The file as it is now: one that vanished, is no longer a plain file or changed size while
// being read raises EInOutError, never an empty or partial upload.
QByteArray LeerAnexo(const QString &NmbFile, const TMTOMDBStoreNativeObject &cliente);

struct TArchivoAlmacen {
    qint32 Key = 0;
    qint32 Current = 0;
    QString Sha256;
};

// The files the store keeps under the GUID, in its order; none when it has no such attachment.
// Raises Exception with the store's reason when the listing fails otherwise.
QList<TArchivoAlmacen> ArchivosDelAnexo(TMTOMDBStoreNativeObject &cliente, qint32 empresa,
                                        const QString &guid);

// Removes the attachment and all its files. Empty on success, else why it could not.
QString RetirarAnexo(const QString &url, qint32 empresa, const QString &guid, const QString &ticket = {});

} // namespace kferrox

namespace kferrox {

// Takes out the copies of one file (by SHA-256) from the attachment, and nothing else of it: the
// attachment may hold other files whose records do point at it.
struct TRetiroArchivo {
    QString Error;     // "" when done
    int Retirados = 0; // copies removed
};
TRetiroArchivo RetirarArchivo(const QString &url, qint32 empresa, const QString &guid, const QString &sha256,
                              const QString &ticket = {});

} // namespace kferrox
