/*
 * Checks InvokeSoap against a scripted server: the exact headers and body it sends, the plain and
 * multipart answers it reads, and the exception each kind of failure raises. Each test sets the
 * reply, makes the call, and then inspects the parsed answer, the recorded request or the error.
 * The last test calls a port where no server was started, to tell a failed connection from an HTTP
 * error.
 */
#include "soap/SoapClient.h"
#include "soap/MimeMultipart.h"
#include "soap/SoapErrors.h"
#include "tests/soap/ScriptedHttpServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

const QByteArray kAnswer =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
    "<OpResponse xmlns=\"urn:svc\"><OpResult>ok</OpResult></OpResponse></s:Body></s:Envelope>";

// Data is added unless the payload is null. An empty payload that isn't null still gives an empty
// Data element, so the default argument and an empty array build different envelopes.
SoapEnvelope Request(const QByteArray &payload = {})
{
    SoapEnvelope envelope;
    envelope.AddHeader(SoapElement::WithText(u"urn:svc"_s, u"EMPRESA"_s, u"1"_s));
    SoapElement op(u"urn:svc"_s, u"Op"_s);
    if (!payload.isNull())
        op.AddChild(SoapElement::WithBytes(u"urn:svc"_s, u"Data"_s, payload));
    envelope.AddBody(op);
    return envelope;
}

TEST(SoapClient, PostsTheEnvelopeWithSoapHeaders)
{
    test::ScriptedHttpServer server;
    server.SetReply({200, "text/xml; charset=utf-8", kAnswer});
    const QByteArray payload(2 * 1024 * 1024, 'z'); // large enough for curl to consider Expect
    // Kept in a variable because its ToXml() is compared below with the bytes received.
    const SoapEnvelope request = Request(payload);
    const SoapMessage answer = InvokeSoap(server.Url(), u"urn:svc/IOp/Op"_s, request);
    EXPECT_EQ(answer.BodyElement()->ChildText(u"urn:svc", u"OpResult"), u"ok"_s);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1);
    const auto &sent = requests.first();
    EXPECT_EQ(sent.Path, QByteArray("/MTOMServiceManager/SMTOMServiceManager.svc"));
    EXPECT_EQ(sent.Header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
    // The action is passed without quotes; the client adds them in the header.
    EXPECT_EQ(sent.Header("SOAPAction"), QByteArray("\"urn:svc/IOp/Op\""));
    EXPECT_FALSE(sent.HasHeader("Expect"));
    // A Content-Length equal to the body shows that the envelope went out with its size declared
    // and not in chunks.
    EXPECT_EQ(sent.Header("Content-Length"), QByteArray::number(sent.Body.size()));
    EXPECT_EQ(sent.Body, request.ToXml());
}

TEST(SoapClient, ReadsMultipartAnswers)
{
    test::ScriptedHttpServer server;
    QByteArray type;
    const QByteArray body = WriteMultipartRelated(kAnswer, type);
    // The reply must use the type that WriteMultipartRelated filled in, as it holds the boundary
    // of this body.
    server.SetReply({200, type, body});
    const SoapMessage answer = InvokeSoap(server.Url(), u"a"_s, Request());
    EXPECT_EQ(answer.BodyElement()->ChildText(u"urn:svc", u"OpResult"), u"ok"_s);
}

TEST(SoapClient, FailuresRaiseTheirKindOfError)
{
    const QByteArray fault =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
        "<faultcode>s:Client</faultcode><faultstring>Bad key</faultstring></s:Fault></s:Body>"
        "</s:Envelope>";
    // A fault in the body decides first, with status 500 or 200 alike. Without one, an error
    // status gives the HTTP kind, and a 200 whose body can't be read gives the message kind.
    enum class Expect { Fault, Http, Message };
    const struct {
        const char *Name;
        test::ScriptedHttpServer::Reply Reply;
        Expect Error;
        // A fragment that the error text must contain: the fault string, the status code or the
        // reason the message was refused.
        const char16_t *Text;
    } cases[] = {
        {"fault with 500", {500, "text/xml", fault}, Expect::Fault, u"Bad key"},
        {"fault with 200", {200, "text/xml", fault}, Expect::Fault, u"Bad key"},
        {"404 page", {404, "text/html", "<html>Not here</html>"}, Expect::Http, u"404"},
        {"503 empty", {503, "text/plain", ""}, Expect::Http, u"503"},
        {"500 not xml", {500, "text/plain", "boom"}, Expect::Http, u"500"},
        {"garbage with 200", {200, "text/xml", "\x01\x02garbage"}, Expect::Message, u"XML"},
        {"empty with 200", {200, "text/xml", ""}, Expect::Message, u"sin ningún mensaje"},
        {"bad multipart", {200, "multipart/related; boundary=q", "--x"}, Expect::Message, u"multipart"},
    };
    test::ScriptedHttpServer server;
    for (const auto &sample : cases) {
        // Replaces the previous sample's reply; one server is enough because the calls run one
        // after another.
        server.SetReply(sample.Reply);
        try {
            InvokeSoap(server.Url(), u"a"_s, Request());
            ADD_FAILURE() << sample.Name << ": no error";
        } catch (const ESOAPFault &error) {
            // Each handler checks that its own kind was the expected one, so a wrong kind is
            // reported with the sample's name and the loop goes on. An exception of another type
            // would end the whole test.
            EXPECT_EQ(sample.Error, Expect::Fault) << sample.Name;
            EXPECT_TRUE(error.Message().contains(QString::fromUtf16(sample.Text))) << sample.Name;
        } catch (const ESOAPHttpError &error) {
            EXPECT_EQ(sample.Error, Expect::Http) << sample.Name;
            EXPECT_TRUE(error.Message().contains(QString::fromUtf16(sample.Text)))
                << error.Message().toStdString();
        } catch (const ESOAPMessageError &error) {
            EXPECT_EQ(sample.Error, Expect::Message) << sample.Name;
            EXPECT_TRUE(error.Message().contains(QString::fromUtf16(sample.Text)))
                << error.Message().toStdString();
        }
    }
}

TEST(SoapClient, NoServerIsATransportError)
{
    // Nothing is started on this port, so the connection itself should fail.
    const quint16 port = test::FreeLoopbackPort();
    try {
        InvokeSoap(u"http://127.0.0.1:%1/x"_s.arg(port), u"a"_s, Request());
        FAIL() << "no error";
    } catch (const ESOAPHttpError &) {
        // Caught separately so that an HTTP answer, which would mean something was listening, is
        // reported as such.
        FAIL() << "not an HTTP answer";
    } catch (const EInOutError &error) {
        // The error has to name the port, so that whoever reads it knows which address failed.
        EXPECT_TRUE(error.Message().contains(QString::number(port))) << error.Message().toStdString();
    }
    // An address with a scheme the client can't use raises the same kind of error as a failed
    // connection.
    EXPECT_THROW(InvokeSoap(u"notascheme://x"_s, u"a"_s, Request()), EInOutError);
}

} // namespace
} // namespace kferrox
