// MIME multipart/related packages as the clients read a service's MTOM answer: the first
// line is the Content-Type header value, the rest the body. The root part is then read as
// the SOAP message it carries and every part's headers are looked at.

#include "FuzzInput.h"

#include "core/Errors.h"
#include "soap/MimeMultipart.h"
#include "soap/SoapReader.h"

using namespace kferrox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::HeadAndBody input = fuzz::SplitFirstLine(fuzz::Bytes(data, size));
    IsMultipartRelated(input.Head);
    HeaderParameter(input.Head, "start");
    try {
        const MultipartRelated package = ParseMultipartRelated(input.Head, input.Body);
        for (const MimePart &part : package.Parts) {
            package.FindByContentId(part.ContentId());
            part.HeaderValue("content-type");
        }
        ParseSoapMessage(package.Root().Body);
    } catch (const Exception &) {
    }
    return 0;
}
