/*
 * Checks reading and writing of multipart/related packages: how the root part is chosen, how an
 * XOP reference in the SOAP text is replaced by the bytes of another part, and which packages are
 * refused. Parsing takes the Content-Type value together with the body, because the boundary and
 * the start parameter are in the former.
 */
#include "soap/MimeMultipart.h"
#include "soap/SoapClient.h"
#include "soap/SoapErrors.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

// The reference is percent-encoded: "cid:bin%40x" has to be decoded to bin@x before it matches the
// Content-ID <bin@x>.
const QByteArray kSoap =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
    "<R xmlns=\"urn:svc\"><Data><xop:Include xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" "
    "href=\"cid:bin%40x\"/></Data></R></s:Body></s:Envelope>";

TEST(MimeMultipart, RootPartByStartParameterAndXopReferences)
{
    const QByteArray type = "multipart/related; type=\"application/xop+xml\"; boundary=\"uuid:b1\"; "
                            "start=\"<root@x>\"; start-info=\"text/xml\"";
    // The length is explicit because the first byte is zero, where a plain C string would end.
    const QByteArray bin("\x00\x01\xFF", 3);
    // The binary part goes first on purpose: a root index of 1 can then come from the start
    // parameter and not from the position.
    const QByteArray body =
        "--uuid:b1\r\nContent-ID: <bin@x>\r\nContent-Type: application/octet-stream\r\n\r\n" + bin +
        "\r\n--uuid:b1\r\nContent-ID: <root@x>\r\n" +
        "Content-Type: application/xop+xml; charset=utf-8\r\n\r\n" + kSoap + "\r\n--uuid:b1--\r\n";
    const MultipartRelated package = ParseMultipartRelated(type, body);
    ASSERT_EQ(package.Parts.size(), 2);
    EXPECT_EQ(package.RootIndex, 1);
    EXPECT_EQ(package.Root().Body, kSoap);

    const SoapMessage message = ReadSoapResponse(type, body);
    const SoapNode *data = message.BodyElement()->Child(u"urn:svc", u"Data");
    ASSERT_TRUE(data);
    // The Include element is gone from the tree once resolved; Data holds the bytes directly.
    EXPECT_TRUE(data->Children.isEmpty());
    EXPECT_EQ(data->Base64Bytes(), bin);
}

TEST(MimeMultipart, WrittenPackageReadsBackWithFirstPartAsRoot)
{
    QByteArray type;
    // Fills type with the Content-Type that carries the boundary used in the body, so the two must
    // be passed on together.
    const QByteArray body = WriteMultipartRelated(kSoap, type);
    EXPECT_TRUE(IsMultipartRelated(type));
    const MultipartRelated package = ParseMultipartRelated(type, body);
    ASSERT_EQ(package.Parts.size(), 1);
    EXPECT_EQ(package.Root().Body, kSoap);
    EXPECT_EQ(package.Root().HeaderValue("content-type"), QByteArray("text/xml; charset=utf-8"));

    // Without a start parameter the first part is the root.
    const QByteArray noStart = "multipart/related; boundary=" + HeaderParameter(type, "boundary");
    EXPECT_EQ(ParseMultipartRelated(noStart, body).RootIndex, 0);
}

TEST(MimeMultipart, MalformedPackagesAreErrors)
{
    const QByteArray type = "multipart/related; boundary=\"b\"";
    // In order: no boundary parameter, a body without the delimiter, a part with no closing
    // delimiter, and a start parameter that names no part.
    EXPECT_THROW(ParseMultipartRelated("multipart/related", "--b\r\n\r\nx\r\n--b--"), ESOAPMessageError);
    EXPECT_THROW(ParseMultipartRelated(type, "no delimiter at all"), ESOAPMessageError);
    EXPECT_THROW(ParseMultipartRelated(type, "--b\r\nContent-Type: text/xml\r\n\r\n<x/>"), ESOAPMessageError);
    EXPECT_THROW(ParseMultipartRelated(type + "; start=\"<none>\"", "--b\r\n\r\n<x/>\r\n--b--"),
                 ESOAPMessageError);
}

} // namespace
} // namespace kferrox
