#pragma once
// The XML documents of S3's answers this client reads: errors, object listings and multipart
// uploads. Anything it does not recognise is refused with ES3Error.

#include "servers/docstore/s3/S3Client.h"

#include <QList>
#include <QPair>

namespace kferrox::s3 {

struct S3ErrorBody {
    QString Code;    // "NoSuchKey", ...; empty when the body held none
    QString Message; // the gateway's own words, often empty
};
S3ErrorBody ParseError(const QByteArray &body);

struct S3ListPage {
    QList<S3Object> Objects;
    bool Truncated = false;
    QString NextToken;
};
S3ListPage ParseListPage(const QByteArray &body);

// A page of ListMultipartUploadsResult: the incomplete uploads (key, upload id) and where the
// next page starts.
struct S3UploadsPage {
    QList<QPair<QString, QString>> Uploads;
    bool Truncated = false;
    QString NextKeyMarker;
    QString NextUploadIdMarker;
};
S3UploadsPage ParseUploadsPage(const QByteArray &body);

// The UploadId of an InitiateMultipartUploadResult; empty when there is none.
QString ParseUploadId(const QByteArray &body);

// The body of CompleteMultipartUpload for parts 1..n with these ETags.
QByteArray CompleteUploadBody(const QList<QByteArray> &etags);

} // namespace kferrox::s3
