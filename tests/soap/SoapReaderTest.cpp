/*
 * Feeds SOAP 1.1 messages to the reader and checks the resulting node tree, text sinks, kept limit
 * and errors. ParseSoapMessage takes a whole message, while SoapStreamReader is configured first,
 * then fed through AddData and closed with Finish, which returns the message. Envelope() builds
 * the inputs, and kSample is shared by the namespace and chunking tests. Lookups return pointers,
 * so the message stays in a local variable while they are used.
 */
#include "soap/SoapReader.h"
#include "soap/Base64Stream.h"
#include "soap/SoapErrors.h"
#include "soap/SoapNamespaces.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

// An empty header leaves out the whole s:Header element. The prefixes s and i are declared on the
// root, so a body can use them without declaring them again.
QByteArray Envelope(const QByteArray &body, const QByteArray &header = {})
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<s:Envelope "
           "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">" +
           (header.isEmpty() ? QByteArray() : "<s:Header>" + header + "</s:Header>") + "<s:Body>" + body +
           "</s:Body></s:Envelope>";
}

// The a:TEXT value mixes escaped markup, a decimal and a hexadecimal reference to the same letter
// (241 is 0xF1, ñ) and a CDATA section taken literally. On plain, the empty xmlns cancels the
// inherited urn:svc.
const QByteArray kSample =
    Envelope("<OpResponse xmlns=\"urn:svc\"><OpResult xmlns:a=\"urn:data\">"
             "<a:CODE>7</a:CODE><a:TEXT>x &lt;y&gt; &amp; &#241;&#xF1; <![CDATA[<raw>&]]></a:TEXT>"
             "<a:NIL i:nil=\"true\"/><!-- note --><plain xmlns=\"\">p</plain>"
             "<a:Typed i:type=\"a:T_SALIDA\"/></OpResult></OpResponse>",
             "<KEY xmlns=\"urn:svc\">3</KEY>");

TEST(SoapReader, ResolvesNamespacesEntitiesNilAndTypes)
{
    const SoapMessage message = ParseSoapMessage(kSample);
    ASSERT_EQ(message.Headers.size(), 1);
    EXPECT_EQ(message.Header(u"urn:svc", u"KEY")->ToInt(), 3);
    const SoapNode *wrapper = message.BodyElement();
    ASSERT_TRUE(wrapper && wrapper->Is(u"urn:svc", u"OpResponse"));
    const SoapNode *result = wrapper->Child(u"urn:svc", u"OpResult");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Child(u"urn:data", u"CODE")->ToInt(), 7);
    EXPECT_EQ(result->ChildText(u"urn:data", u"TEXT"), u"x <y> & ññ <raw>&"_s);
    EXPECT_TRUE(result->Child(u"urn:data", u"NIL")->IsNil());
    EXPECT_FALSE(result->Child(u"urn:data", u"CODE")->IsNil());
    EXPECT_EQ(result->ChildText(QStringView(), u"plain"), u"p"_s);
    EXPECT_EQ(result->Child(u"urn:data", u"CODE"), result->Children.data());
    const SoapNode *typed = result->Child(u"urn:data", u"Typed");
    // The prefix in i:type is resolved through the declaration on OpResult, so the node carries a
    // namespace and a bare name instead of the text a:T_SALIDA.
    EXPECT_EQ(typed->XsiTypeNamespace, u"urn:data"_s);
    EXPECT_EQ(typed->XsiTypeName, u"T_SALIDA"_s);
    EXPECT_EQ(result->Child(u"urn:svc", u"CODE"), nullptr); // namespaces matter
}

TEST(SoapReader, AnyChunkingGivesTheSameTree)
{
    const SoapMessage whole = ParseSoapMessage(kSample);
    // Sizes 1 to 39 move the cuts across tags, references and the CDATA section. At size 1 the
    // bytes arrive singly, so unfinished tokens must survive between calls.
    for (qsizetype chunk = 1; chunk < 40; ++chunk) {
        SoapStreamReader reader;
        for (qsizetype at = 0; at < kSample.size(); at += chunk)
            reader.AddData(QByteArrayView(kSample).sliced(at, qMin(chunk, kSample.size() - at)));
        const SoapMessage pieces = reader.Finish();
        const SoapNode *result = pieces.BodyElement()->Child(u"urn:svc", u"OpResult");
        ASSERT_TRUE(result) << chunk;
        EXPECT_EQ(result->ChildText(u"urn:data", u"TEXT"), u"x <y> & ññ <raw>&"_s) << chunk;
        EXPECT_EQ(result->Children.size(), whole.BodyElement()->Children.first().Children.size()) << chunk;
    }
}

TEST(SoapReader, StreamsChosenElementTextToItsSink)
{
    // 300000 bytes become 400000 base64 characters, about 49 chunks of 8192, well above the 10
    // sink calls that the test must exceed.
    const QByteArray payload(300000, 'x');
    const QByteArray base64 = payload.toBase64();
    const QByteArray xml = Envelope("<Op xmlns=\"urn:svc\"><Data>" + base64 + "</Data><Other>o</Other></Op>");
    QByteArray decoded;
    int pieces = 0;
    Base64Decoder decoder([&](QByteArrayView bytes) { decoded.append(bytes); });
    SoapStreamReader reader;
    reader.SetTextSinkChooser(
        [&](const SoapNode &element, const QList<const SoapNode *> &ancestors) -> SoapTextSink {
            // The three ancestors are Envelope, Body and Op, so Data at another depth would not
            // match. An empty sink leaves the text in the node, as the check on Other shows.
            if (!element.Is(u"urn:svc", u"Data") || ancestors.size() != 3)
                return {};
            // The sink captures the decoder and the counter by reference, so both must live until
            // the reader has finished.
            return [&](QByteArrayView text) {
                ++pieces;
                decoder.Feed(text);
            };
        });
    for (qsizetype at = 0; at < xml.size(); at += 8192)
        reader.AddData(QByteArrayView(xml).sliced(at, qMin<qsizetype>(8192, xml.size() - at)));
    const SoapMessage message = reader.Finish();
    decoder.Finish();
    EXPECT_EQ(decoded, payload);
    EXPECT_GT(pieces, 10); // arrived as it came, not at the end
    const SoapNode *data = message.BodyElement()->Child(u"urn:svc", u"Data");
    EXPECT_TRUE(data->Streamed);
    EXPECT_TRUE(data->TextUtf8.isEmpty());
    EXPECT_EQ(message.BodyElement()->ChildText(u"urn:svc", u"Other"), u"o"_s);
}

// Many small elements grow the parsed nodes far beyond their text: a bounded reader refuses
// them, while a long streamed payload costs nothing against the bound.
TEST(SoapReader, AKeptLimitBoundsTheParsedNodesButNotStreamedText)
{
    // About 629 KB of XML: 27 characters of markup and up to 5 digits per header. That is under
    // the 1 MiB limit tried below, so the refusal there comes from the parsed nodes and not from
    // the input size.
    QByteArray headers;
    for (int i = 0; i < 20000; ++i)
        headers += "<h:V xmlns:h=\"urn:h\">" + QByteArray::number(i) + "</h:V>";
    const QByteArray many = Envelope("<Op xmlns=\"urn:svc\"/>", headers);
    const QByteArray payload =
        Envelope("<Op xmlns=\"urn:svc\"><Data>" + QByteArray(2 << 20, 'A') + "</Data></Op>");
    const auto parse = [](const QByteArray &xml, qint64 limit, bool stream) {
        SoapStreamReader reader;
        reader.SetKeptLimit(limit);
        if (stream)
            reader.SetTextSinkChooser(
                [](const SoapNode &element, const QList<const SoapNode *> &) -> SoapTextSink {
                    if (!element.Is(u"urn:svc", u"Data"))
                        return {};
                    return [](QByteArrayView) {};
                });
        for (qsizetype at = 0; at < xml.size(); at += 65536)
            reader.AddData(QByteArrayView(xml).sliced(at, qMin<qsizetype>(65536, xml.size() - at)));
        return reader.Finish();
    };
    EXPECT_EQ(parse(many, 64 << 20, false).Headers.size(), 20000);
    try {
        parse(many, 1 << 20, false);
        ADD_FAILURE() << "a message beyond the kept limit was accepted";
    } catch (const ESOAPMessageError &) {
    }
    // The same 2 MiB payload passes under 1 MiB when a sink takes the text, and is refused when
    // the node would have to keep it.
    EXPECT_EQ(parse(payload, 1 << 20, true).Body.size(), 1);
    EXPECT_THROW(parse(payload, 1 << 20, false), ESOAPMessageError);
}

TEST(SoapReader, RefusesWhatIsNotASoap11Message)
{
    // left(60) cuts just after the opening quote of the xmlns:s value, so the input ends inside a
    // start tag. XML does not predefine nbsp. The SOAP 1.2 sample is well-formed XML and is
    // refused for its envelope namespace.
    const struct {
        const char *Name;
        QByteArray Xml;
    } cases[] = {
        {"empty", ""},
        {"html", "<html><body>502 Bad Gateway</body></html>"},
        {"plain text", "Service Unavailable"},
        {"truncated", Envelope("<Op xmlns=\"urn:svc\">").left(60)},
        {"unbalanced", Envelope("<Op xmlns=\"urn:svc\"></Other>")},
        {"undeclared prefix", Envelope("<x:Op/>")},
        {"doctype", "<!DOCTYPE x [<!ENTITY a \"b\">]>" + Envelope("")},
        {"unknown entity", Envelope("<Op>&nbsp;</Op>")},
        {"two roots", Envelope("") + "<again/>"},
        {"text outside root", Envelope("") + "junk"},
        {"no body", "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"/>"},
        {"soap 1.2",
         "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body/></e:Envelope>"},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"utf-16\"?>" + Envelope("")},
        {"unquoted attribute", Envelope("<Op a=b/>")},
    };
    for (const auto &sample : cases)
        EXPECT_THROW(ParseSoapMessage(sample.Xml), ESOAPMessageError) << sample.Name;
}

TEST(SoapReader, FaultBecomesError)
{
    const SoapMessage message = ParseSoapMessage(Envelope(
        "<s:Fault><faultcode>s:Server</faultcode><faultstring xml:lang=\"es\">No hay disco</faultstring>"
        "<detail><x xmlns=\"urn:d\">d1</x></detail></s:Fault>"));
    ASSERT_TRUE(message.IsFault());
    try {
        message.ThrowIfFault();
        FAIL() << "no error";
    } catch (const ESOAPFault &fault) {
        // The code keeps its prefix as written, Message() repeats the fault string, and Detail()
        // gives the text found inside the nested element.
        EXPECT_EQ(fault.FaultCode(), u"s:Server"_s);
        EXPECT_EQ(fault.FaultString(), u"No hay disco"_s);
        EXPECT_EQ(fault.Message(), u"No hay disco"_s);
        EXPECT_EQ(fault.Detail(), u"d1"_s);
    }
}

TEST(SoapReader, NodeConversionsNameTheElement)
{
    // Parsing accepts all three values. A bad one shows up when a conversion asks for it, so the
    // errors below come from ToInt and Base64Bytes.
    const SoapMessage message =
        ParseSoapMessage(Envelope("<Op xmlns=\"urn:svc\"><N>12x</N><B>@@</B><U>4294967295</U></Op>"));
    const SoapNode *op = message.BodyElement();
    try {
        op->Child(u"urn:svc", u"N")->ToInt();
        FAIL() << "no error";
    } catch (const ESOAPMessageError &error) {
        EXPECT_TRUE(error.Message().contains(u"<N>"_s)) << error.Message().toStdString();
    }
    EXPECT_THROW(op->Child(u"urn:svc", u"B")->Base64Bytes(), ESOAPMessageError);
    // 4294967295 is 2^32 - 1, the largest 32-bit unsigned value and too large for a signed int.
    EXPECT_EQ(op->Child(u"urn:svc", u"U")->ToUInt(), 4294967295u);
}

} // namespace
} // namespace kferrox
