#pragma once
// The module's client of the document store. One SOAP call per method; no method lets an
// error escape except a response without its result element. The outcome of the last call
// stays in SALIDA.

#include "docstore/MTOMHeaders.h"
#include "docstore/MTOMOperations.h"
#include "docstore/WireTypes.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace kferrox {

class TMTOMCustomObject {
public:
    TMTOMCustomObject();
    virtual ~TMTOMCustomObject();
    TMTOMCustomObject(const TMTOMCustomObject &) = delete;
    TMTOMCustomObject &operator=(const TMTOMCustomObject &) = delete;

    T_SALIDA2 *RESULT() const { return FRESULT.get(); }
    T_SALIDA *SALIDA() const { return FSALIDA.get(); }
    QString URL() const { return FURL; }
    void SetURL(const QString &value) { FURL = value; }

    // Reads the whole file; raises EInOutError with the system's message.
    QByteArray FileToByteArray(const QString &FileName) const;
    // Creates or replaces the file with the bytes; raises EInOutError.
    void ByteArrayToFile(const QByteArray &ByteArray, const QString &FileName) const;

private:
    std::unique_ptr<T_SALIDA2> FRESULT;
    std::unique_ptr<T_SALIDA> FSALIDA;
    QString FURL;
};

class HttpTransport;

class TMTOMDBStoreNativeObject : public TMTOMCustomObject {
public:
    // Creates the header records and registers the service description.
    TMTOMDBStoreNativeObject();
    ~TMTOMDBStoreNativeObject() override;

    // The endpoint used when URL is empty: the service path on the local machine.
    static QString DefaultURL();
    // URL, or DefaultURL() when it is empty.
    QString EndpointURL() const;

    MTOMHeaders::T_KEY_HEADER_ATACHMENT *KEY() const { return FKEY.get(); }
    MTOMHeaders::T_KEY_DETAIL_ATACHMENT *INFO() const { return FINFO.get(); }
    MTOMHeaders::T_KEY_ATACHINFO *DATA() const { return FDATA.get(); }

    std::unique_ptr<T_SALIDA> LoadFileOnNativeStorage(const QByteArray &ByteDyArray);
    std::unique_ptr<T_SALIDA> MigrateFileOnNativeStorage(const QByteArray &ByteDyArray);
    std::unique_ptr<T_SALIDA> GetSecureDocumentVarenta(const QByteArray &ByteDyArray);
    std::unique_ptr<T_SALIDA> ViewListOfAttachments();
    std::unique_ptr<T_SALIDA> DropFileOnNativeStorage();
    std::unique_ptr<T_SALIDA> DropAllFilesOnNativeStorage();
    // The stored bytes, or an empty array on any error; SALIDA is left as it was.
    QByteArray GetFileFromNativeStorage();
    std::unique_ptr<T_SALIDA> IsServiceOnline();
    std::unique_ptr<T_SALIDA> GetSignerFromWebServer();
    std::unique_ptr<T_SALIDA> TaskAfterSignOnProvider();
    std::unique_ptr<T_SALIDA> CreateTemplateOnProvider();

    // The application server's ticket for the company the header records name (ours; the
    // TicketAlmacen function of Generic). When set, every request that carries a header record
    // also carries it as the header block TICKET; empty, the requests are as they always were.
    const QString &TICKET() const { return FTICKET; }
    void SetTICKET(const QString &value) { FTICKET = value; }

    // Why the last GetFileFromNativeStorage answered empty bytes ("" after a success), for
    // front ends that must tell an empty file from a failure.
    QString ErrorGetFile() const { return FErrorGetFile; }

private:
    std::unique_ptr<T_SALIDA> CallOutcome(const QString &operation, TMTOMHeaderKind header,
                                          const QList<TMTOMValue> &arguments = {});
    SoapMessage Send(const TMTOMOperation &operation, TMTOMHeaderKind header,
                     const QList<TMTOMValue> &arguments);
    const MTOMHeaders::TSOAPHeader *HeaderRecord(TMTOMHeaderKind kind) const;

    std::unique_ptr<MTOMHeaders::T_KEY_HEADER_ATACHMENT> FKEY;
    std::unique_ptr<MTOMHeaders::T_KEY_DETAIL_ATACHMENT> FINFO;
    std::unique_ptr<MTOMHeaders::T_KEY_ATACHINFO> FDATA;
    QString FErrorGetFile;
    QString FTICKET;
    // One kept-alive connection for all the object's calls.
    std::unique_ptr<HttpTransport> FTransport;
};

} // namespace kferrox
