/*
 * Builds SoapElement trees, puts them in a SoapEnvelope and compares the XML it writes, byte for
 * byte in most tests. The same envelope can be written at once with ToXml or read in pieces from
 * the source that ToSource returns. The base64 test closes the circle by parsing what was written
 * with the reader. Expected strings therefore fix prefixes, attribute order and self-closed tags
 * too.
 */
#include "soap/SoapEnvelope.h"
#include "soap/SoapErrors.h"
#include "soap/SoapNamespaces.h"
#include "soap/SoapReader.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

const QString kNs = u"urn:service"_s;
const QString kData = u"urn:data"_s;

// Returns what lies between the body tags; 11 is the length of the opening tag. The body needs an
// element with no soap:Body text of its own, since the first match is taken.
QByteArray BodyXml(const SoapElement &element)
{
    SoapEnvelope envelope;
    envelope.AddBody(element);
    const QByteArray xml = envelope.ToXml();
    const qsizetype start = xml.indexOf("<soap:Body>") + 11;
    return xml.mid(start, xml.indexOf("</soap:Body>") - start);
}

TEST(SoapWriter, EnvelopeDeclaresPrefixesAndHeadersPrecedeBody)
{
    SoapEnvelope envelope;
    envelope.AddHeader(SoapElement::WithText(kNs, u"EMPRESA"_s, u"1"_s));
    // An empty text gives a self-closed element, not a nil one.
    envelope.AddHeader(SoapElement::WithText(kNs, u"GUID"_s, QString()));
    envelope.AddBody(SoapElement(kNs, u"Op"_s));
    EXPECT_EQ(
        envelope.ToXml(),
        QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                   "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                   "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                   "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                   "<soap:Header><EMPRESA xmlns=\"urn:service\">1</EMPRESA><GUID xmlns=\"urn:service\"/>"
                   "</soap:Header><soap:Body><Op xmlns=\"urn:service\"/></soap:Body></soap:Envelope>"));
}

TEST(SoapWriter, NamespaceDeclaredOnlyWhereItChanges)
{
    // P_KEY inherits the namespace of Op and declares nothing. EMPRESA and GUID are siblings, so
    // both declare urn:data, and plain needs an empty xmlns to leave urn:service.
    SoapElement op(kNs, u"Op"_s);
    SoapElement &record = op.AddChild(kNs, u"P_KEY"_s);
    record.AddText(kData, u"EMPRESA"_s, u"5"_s);
    record.AddText(kData, u"GUID"_s, u"a"_s);
    op.AddText(QString(), u"plain"_s, u"x"_s);
    EXPECT_EQ(BodyXml(op),
              QByteArray("<Op xmlns=\"urn:service\"><P_KEY><EMPRESA xmlns=\"urn:data\">5</EMPRESA>"
                         "<GUID xmlns=\"urn:data\">a</GUID></P_KEY><plain xmlns=\"\">x</plain></Op>"));
}

TEST(SoapWriter, NilTypeAndAttributes)
{
    SoapElement op(kNs, u"Op"_s);
    op.AddChild(SoapElement::WithNil(kNs, u"Empty"_s));
    op.AddText(SoapNs::WcfArrays.toString(), u"anyType"_s, u"3"_s)
        .SetXsiType(SoapNs::Xsd.toString(), u"int"_s);
    // The envelope already declares xsd, so the type above is written as xsd:int. urn:data has no
    // prefix there, so the element declares q1 itself; a declaration holds for its whole start
    // tag, even after its use.
    op.AddText(kNs, u"Typed"_s, u"v"_s)
        .SetXsiType(kData, u"T_X"_s)
        .SetAttribute(QString(), u"id"_s, u"a\"<&"_s);
    EXPECT_EQ(BodyXml(op),
              QByteArray(
                  "<Op xmlns=\"urn:service\"><Empty xsi:nil=\"true\"/>"
                  "<anyType xmlns=\"http://schemas.microsoft.com/2003/10/Serialization/Arrays\" "
                  "xsi:type=\"xsd:int\">3</anyType>"
                  "<Typed xsi:type=\"q1:T_X\" id=\"a&quot;&lt;&amp;\" xmlns:q1=\"urn:data\">v</Typed></Op>"));
}

TEST(SoapWriter, TextIsEscapedAndControlCharactersRefused)
{
    // A literal carriage return would be normalized to a line feed by an XML parser, hence the
    // reference &#13;. Quotes stay bare in text, though not in attributes. U+0001 is not allowed
    // in XML 1.0, and the error comes on writing, not on AddBody.
    EXPECT_EQ(BodyXml(SoapElement::WithText(kNs, u"T"_s, u"a<b>&c\r\"ñ"_s)),
              QByteArray("<T xmlns=\"urn:service\">a&lt;b&gt;&amp;c&#13;\"\xC3\xB1</T>"));
    SoapEnvelope envelope;
    envelope.AddBody(SoapElement::WithText(kNs, u"T"_s, u"bad\x01"_s));
    EXPECT_THROW(envelope.ToXml(), ESOAPMessageError);
}

TEST(SoapWriter, BytesStreamAsBase64InAnyReadSize)
{
    // Sizes around the encoder's 3-byte quanta and its internal block of 65538 bytes.
    for (const qsizetype size : {0, 1, 2, 3, 4, 65537, 65538, 65539, 200001}) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + size) & 0xFF);
        SoapEnvelope envelope;
        envelope.AddBody(SoapElement::WithBytes(kNs, u"Data"_s, bytes));
        SoapByteSource source = envelope.ToSource();
        for (const qint64 chunk : {1, 7, 4096, 1 << 20}) {
            // One source serves all four chunk sizes, so it goes back to the start before each
            // pass. The largest size is capped at the 65536 bytes of the buffer.
            source.Rewind();
            QByteArray read;
            char buffer[1 << 16];
            qint64 count;
            while ((count = source.Read(buffer, qMin<qint64>(chunk, sizeof buffer))) > 0)
                read.append(buffer, count);
            ASSERT_EQ(read.size(), source.Size()) << size << " read by " << chunk;
            const SoapMessage message = ParseSoapMessage(read);
            EXPECT_EQ(message.BodyElement()->Base64Bytes(), bytes) << size << " read by " << chunk;
        }
    }
}

TEST(SoapWriter, FaultUsesEnvelopePrefixAndUnqualifiedChildren)
{
    const QByteArray xml = SoapEnvelope::Fault(u"Client"_s, u"mal"_s).ToXml();
    EXPECT_TRUE(xml.contains("<soap:Body><soap:Fault><faultcode>soap:Client</faultcode>"
                             "<faultstring>mal</faultstring></soap:Fault></soap:Body>"))
        << xml.constData();
}

// A fault quoting a request's bad characters must still be written: a server answering with a
// fault must never fail to answer.
TEST(SoapWriter, FaultTextsCarryUnwritableCharactersAsReplacements)
{
    // U+0001 and the lone surrogate 0xD800 cannot be written in XML. Each becomes U+FFFD, the
    // bytes EF BF BD, while ordinary text with such a character makes ToXml throw.
    const QString bad = u"<x\u0001y>"_s + QChar(0xD800);
    const QByteArray xml = SoapEnvelope::Fault(u"Client"_s, u"mal: "_s + bad, bad).ToXml();
    EXPECT_TRUE(xml.contains("<faultstring>mal: &lt;x\xEF\xBF\xBDy&gt;\xEF\xBF\xBD</faultstring>"))
        << xml.constData();
    EXPECT_TRUE(xml.contains("<detail>&lt;x\xEF\xBF\xBDy&gt;\xEF\xBF\xBD</detail>")) << xml.constData();
}

} // namespace
} // namespace kferrox
