#include "importer/AlmacenAnexos.h"

#include "core/Errors.h"
#include "docstore/MTOMDBStoreNativeObject.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {
// The store's answer for a GUID it does not hold.
constexpr int kNoEncontrado = 1;
} // namespace

QByteArray LeerAnexo(const QString &NmbFile, const TMTOMDBStoreNativeObject &cliente)
{
    const QFileInfo info(NmbFile);
    if (info.exists() && !info.isFile())
        throw EInOutError(
            u"%1 ya no es un archivo que se pueda leer; vincule de nuevo el anexo."_s.arg(NmbFile));
    // Taken before the read to be compared with the bytes received: a file of 1000 bytes that
    // yields 1200 is rejected rather than returned.
    const qint64 tamano = info.size();
    QByteArray bytes = cliente.FileToByteArray(NmbFile);
    if (bytes.size() != tamano)
        throw EInOutError(u"%1 cambió mientras se leía; vuelva a transferirlo."_s.arg(NmbFile));
    return bytes;
}

QList<TArchivoAlmacen> ArchivosDelAnexo(TMTOMDBStoreNativeObject &cliente, qint32 empresa,
                                        const QString &guid)
{
    cliente.KEY()->SetEMPRESA(empresa);
    cliente.KEY()->SetGUID(guid);
    cliente.ViewListOfAttachments();
    const T_SALIDA &lista = *cliente.SALIDA();
    // An unknown GUID is a normal answer and gives an empty list; other nonzero codes raise the
    // store's description.
    if (lista.CODIGO_SALIDA() == kNoEncontrado)
        return {};
    if (lista.CODIGO_SALIDA() != 0)
        throw Exception(lista.DESCRIPCION_SALIDA());
    QJsonParseError error;
    const QJsonDocument documento = QJsonDocument::fromJson(lista.DESCRIPCION_SALIDA().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !documento.isArray())
        throw Exception(u"el almacén no lista el anexo"_s);
    QList<TArchivoAlmacen> archivos;
    for (const QJsonValue &valor : documento.array()) {
        const QJsonObject archivo = valor.toObject();
        // Also catches array elements that are not objects, since toObject then gives an empty
        // object without a KEY.
        if (!archivo[u"KEY"_s].isDouble())
            throw Exception(u"el almacén no lista el anexo"_s);
        // A missing CURRENT reads as 0 and a missing hash as empty; lower case gives hashes one
        // form for comparison.
        archivos.append({archivo[u"KEY"_s].toInt(), archivo[u"CURRENT"_s].toInt(),
                         archivo[u"SHA256"_s].toString().toLower()});
    }
    return archivos;
}

QString RetirarAnexo(const QString &url, qint32 empresa, const QString &guid, const QString &ticket)
{
    try {
        TMTOMDBStoreNativeObject cliente;
        cliente.SetURL(url);
        cliente.SetTICKET(ticket);
        const QList<TArchivoAlmacen> archivos = ArchivosDelAnexo(cliente, empresa, guid);
        if (archivos.isEmpty())
            throw Exception(cliente.SALIDA()->DESCRIPCION_SALIDA());
        cliente.INFO()->SetEMPRESA(empresa);
        cliente.INFO()->SetKEY(archivos.first().Key);
        cliente.INFO()->SetCURRENT(0);
        cliente.DropAllFilesOnNativeStorage();
        if (cliente.SALIDA()->CODIGO_SALIDA() != 0)
            throw Exception(cliente.SALIDA()->DESCRIPCION_SALIDA());
    } catch (...) {
        return MessageOf(std::current_exception());
    }
    return {};
}

} // namespace kferrox

namespace kferrox {

TRetiroArchivo RetirarArchivo(const QString &url, qint32 empresa, const QString &guid, const QString &sha256,
                              const QString &ticket)
{
    TRetiroArchivo retiro;
    try {
        TMTOMDBStoreNativeObject cliente;
        cliente.SetURL(url);
        cliente.SetTICKET(ticket);
        for (const TArchivoAlmacen &archivo : ArchivosDelAnexo(cliente, empresa, guid)) {
            if (archivo.Sha256 != sha256.toLower())
                continue;
            cliente.INFO()->SetEMPRESA(empresa);
            cliente.INFO()->SetKEY(archivo.Key);
            cliente.INFO()->SetCURRENT(archivo.Current);
            cliente.DropFileOnNativeStorage();
            if (cliente.SALIDA()->CODIGO_SALIDA() != 0)
                throw Exception(cliente.SALIDA()->DESCRIPCION_SALIDA());
            ++retiro.Retirados;
        }
    } catch (...) {
        retiro.Error = MessageOf(std::current_exception());
    }
    return retiro;
}

} // namespace kferrox
