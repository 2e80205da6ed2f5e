// What the document store reads from an S3 gateway: error bodies, object listings, the answer
// that starts a multipart upload and the listing of unfinished ones. A gateway (or whatever
// answers in its place) may send anything: the reader refuses it with ES3Error or gives what it
// understood.

#include "FuzzInput.h"

#include "servers/docstore/s3/S3Xml.h"

using namespace kferrox;

namespace {
template <typename Read> void TryS3(Read read)
{
    try {
        read();
    } catch (const s3::ES3Error &) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::Bytes(data, size);
    TryS3([&] { s3::ParseError(body); });
    TryS3([&] { s3::ParseUploadId(body); });
    TryS3([&] { s3::ParseListPage(body); });
    TryS3([&] { s3::ParseUploadsPage(body); });
    return 0;
}
