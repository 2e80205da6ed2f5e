#pragma once
// Reads one SOAP request as it arrives. The base64 text of P_ObjectFileSOAP is decoded on
// the fly into a temporary file (with its SHA-256), so an upload is never held in memory;
// the rest of the message is kept as parsed nodes.

#include "soap/Base64Stream.h"
#include "soap/SoapReader.h"

#include <QString>

#include <exception>
#include <memory>

namespace kferrox {

class ContentHash;

class RequestReceiver {
public:
    RequestReceiver(QString tempDir, qint64 maxSize);
    ~RequestReceiver(); // removes a payload file nobody took
    RequestReceiver(const RequestReceiver &) = delete;
    RequestReceiver &operator=(const RequestReceiver &) = delete;

    // Raises ESOAPMessageError (bad XML or base64). A temporary file that cannot be written
    // (a full disk) does not stop the reading: StoreFailure() keeps why.
    void AddData(const char *data, size_t size);
    SoapMessage Finish();
    // The EStoreError that kept the payload from being stored, or null.
    std::exception_ptr StoreFailure() const { return FFailure; }

    bool HasPayload() const { return FHasPayload; }
    bool PayloadTooLarge() const { return FTooLarge; }
    qint64 PayloadSize() const { return FSize; }
    QString PayloadSha256() const { return FSha256; }
    qint64 BytesReceived() const { return FReceived; }
    // The temporary file with the payload (its writeback started); the caller moves or removes it.
    QString TakePayloadFile();

private:
    SoapTextSink OpenPayload();
    void WritePayload(QByteArrayView bytes);
    void DiscardPayload();
    void Failed(const char *what, int error);

    QString FTempDir;
    qint64 FMaxSize;
    SoapStreamReader FReader;
    std::unique_ptr<Base64Decoder> FDecoder;
    std::unique_ptr<ContentHash> FDigest;
    int FFd = -1;
    QString FPath;
    bool FHasPayload = false;
    bool FTooLarge = false;
    qint64 FSize = 0;
    qint64 FReceived = 0;
    QString FSha256;
    std::exception_ptr FFailure;
};

} // namespace kferrox
