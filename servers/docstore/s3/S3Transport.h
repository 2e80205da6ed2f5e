#pragma once
// One S3 request over libcurl: the address (path style, each key segment encoded), the SigV4
// signature by libcurl with the payload's SHA-256 sent in x-amz-content-sha256 so that it is
// signed too, a body read from a file in place, and the answer's body kept or streamed. Curl
// handles come from a pool, one per request at a time, so kept-alive connections serve later
// requests of any thread.

#include "servers/docstore/s3/S3Client.h"

#include <QList>
#include <QPair>

#include <atomic>
#include <mutex>
#include <vector>

namespace kferrox::s3 {

struct S3Request {
    QByteArray Method;                    // GET, PUT, POST, DELETE, HEAD
    QString Key;                          // empty: the bucket itself
    QList<QPair<QString, QString>> Query; // sorted and encoded when sent
    QByteArray Sha256Hex;                 // of the body; empty: the empty body's
    QByteArray ContentMd5;                // raw; sent in base64 when set
    QByteArray ContentType;
    // The body: `BodySize` bytes of `BodyFd` from `BodyOffset`, else `BodyBytes`.
    int BodyFd = -1;
    qint64 BodyOffset = 0;
    qint64 BodySize = 0;
    QByteArray BodyBytes;
    // A 2xx answer's body goes here as it arrives (false stops the transfer); else it is kept.
    std::function<bool(const char *, size_t)> Sink;
};

struct S3Response {
    long Status = 0;
    QByteArray Body; // an error's body, or the answer when there was no sink
    QByteArray ETag; // without quotes
    QByteArray LastModified;
    qint64 ContentLength = -1;
    bool SinkStopped = false; // the sink refused bytes: the transfer ended there
};

class S3Transport {
public:
    explicit S3Transport(const S3Settings &settings);
    ~S3Transport();
    S3Transport(const S3Transport &) = delete;
    S3Transport &operator=(const S3Transport &) = delete;

    // Raises ES3Error with HttpStatus 0 when no answer came; `what` names the operation for it
    // ("subir el objeto \"k\""). Any HTTP answer is returned as it is.
    S3Response Perform(const S3Request &request, const QString &what);
    // Connections opened so far by every request.
    qint64 ConnectionsOpened() const { return FConnects.load(); }

    // "http://host:port/bucket/key%20segment"
    QByteArray Url(const QString &key, const QList<QPair<QString, QString>> &query) const;

private:
    void *Take();
    void Give(void *curl, bool keep);

    const S3Settings &FSettings;
    QByteArray FSigV4;
    std::mutex FMutex;
    std::vector<void *> FIdle;
    std::atomic<qint64> FConnects{0};
};

} // namespace kferrox::s3
