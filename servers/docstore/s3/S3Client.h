#pragma once
// A client of an S3-compatible object store (Ceph's radosgw, among others) for the document
// store's bytes: path-style addresses, requests signed with AWS Signature V4 by libcurl, the
// payload's SHA-256 sent signed in x-amz-content-sha256 and its MD5 in Content-MD5, so the
// gateway refuses bytes that changed on the way; large files go up in parts. Connections are
// kept alive between requests (a pool of curl handles). Safe from several threads.

#include "servers/docstore/StoreErrors.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kferrox::s3 {

// A request the object store refused or that could not be made. `HttpStatus` is 0 when no
// answer came (connection refused, timed out); `Code` is S3's error code ("NoSuchKey", ...).
class ES3Error : public EStoreError {
public:
    ES3Error(const std::string &text, long httpStatus, QString code)
        : EStoreError(text), HttpStatus(httpStatus), Code(std::move(code))
    {
    }
    long HttpStatus;
    QString Code;
};

struct S3Settings {
    QString Endpoint; // "http://127.0.0.1:7480" (https:// too); no path
    QString Bucket;
    QString Region = QStringLiteral("us-east-1");
    QString AccessKey;
    QByteArray SecretKey;         // never logged
    qint64 PartSize = 16ll << 20; // multipart uploads above this, in parts of this size
    int ConnectTimeoutMs = 5000;
    int StallTimeoutMs = 30000; // a request that moves no byte for this long fails
    int ListPageSize = 1000;    // objects asked for per page of List (max-keys)
    QString CaFile;             // https: the CA to trust, else the system's
};

// Reads the access and secret key from an AWS-style credentials file ("[default]",
// "aws_access_key_id = ...", "aws_secret_access_key = ..."), which must be private to its owner
// (mode 0600 or stricter). Raises EStoreError naming the file and what is wrong.
void LoadCredentials(const QString &path, S3Settings &settings);

struct S3Object {
    QString Key;
    qint64 Size = 0;
    QDateTime LastModified; // UTC
    QString ETag;           // without quotes
};

class S3Client {
public:
    explicit S3Client(S3Settings settings);
    ~S3Client();
    S3Client(const S3Client &) = delete;
    S3Client &operator=(const S3Client &) = delete;

    const S3Settings &Settings() const { return FSettings; }

    // Creates the bucket when it does not exist yet (one the same user owns counts as there).
    void EnsureBucket();
    // Whether the gateway answers and gives access to the bucket (a HEAD of it); raises ES3Error.
    void CheckBucket();
    // Uploads `size` bytes of the file at `path` as `key`. `sha256Hex` is their SHA-256 (lower
    // case), sent signed so the gateway checks it; the answer's ETag is checked against the MD5.
    // Above PartSize: a multipart upload, each part checked the same way, aborted on failure.
    // Raises ES3Error; when it raised, the object may or may not exist.
    void PutFile(const QString &key, const QString &path, qint64 size, const QString &sha256Hex);
    // Writes the object's bytes to `fd` (from its current offset) as they arrive and checks
    // their count and SHA-256; raises ES3Error (Code "NoSuchKey" when it is not there), or
    // EStoreError when the bytes are not the expected ones.
    void GetToFile(const QString &key, int fd, qint64 expectedSize, const QString &sha256Hex);
    // The object's size and stamp; nothing when it does not exist.
    std::optional<S3Object> Head(const QString &key);
    // Removes the object; an object that is not there counts as removed.
    void Delete(const QString &key);
    // The ids of the multipart uploads of exactly `key` begun and neither completed nor aborted
    // (a process killed while uploading): the gateway keeps their parts until they are aborted.
    QStringList IncompleteUploads(const QString &key);
    // Aborts each of them, so that their parts go; returns how many it aborted.
    int AbortIncompleteUploads(const QString &key);
    // Every object whose key starts with `prefix`, in key order, page by page.
    void List(const QString &prefix, const std::function<void(const S3Object &)> &visit);

    // Connections opened so far (a kept-alive connection serves many requests).
    qint64 ConnectionsOpened() const;

private:
    class Handles;
    S3Settings FSettings;
    std::unique_ptr<Handles> FHandles;
};

} // namespace kferrox::s3
