// What the document store reads from an S3 gateway: error bodies, object listings and the answer
// that starts a multipart upload. A gateway (or whatever answers in its place) may send anything;
// the reader refuses it with ES3Error or gives what it understood.

#include "FuzzInput.h"

#include "servers/docstore/s3/S3Xml.h"

#include <cstdlib>

using namespace kferrox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = fuzz::Bytes(data, size);
    s3::ParseError(body);
    s3::ParseUploadId(body);
    try {
        const s3::S3ListPage page = s3::ParseListPage(body);
        // A page that says it goes on names where.
        if (page.Truncated && page.NextToken.isEmpty())
            std::abort();
        for (const s3::S3Object &object : page.Objects)
            if (object.Size < 0)
                std::abort();
    } catch (const s3::ES3Error &) {
    }
    return 0;
}
