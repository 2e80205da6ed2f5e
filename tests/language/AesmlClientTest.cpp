#include "language/AESMLClientLibrary.h"
#include "language/SKWsAesml.h"
#include "soap/SoapEnvelope.h"
#include "soap/SoapNamespaces.h"
#include "tests/support/TestSupport.h"

#include <QMutex>
#include <QMutexLocker>

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

const QString kTempuri = u"http://tempuri.org/"_s;
const QString kArrays = u"http://schemas.microsoft.com/2003/10/Serialization/Arrays"_s;

// A service on a loopback port that records each request and answers a canned body.
class CannedService {
public:
    // Port 0 takes any free port; a given port that is taken leaves FPort at -1 and no thread
    // starts, so tests must check Port(). Binding here, before the thread runs, makes Url() valid
    // as soon as the constructor returns.
    explicit CannedService(int port = 0)
    {
        FPort = port ? (FServer.bind_to_port("127.0.0.1", port) ? port : -1)
                     : FServer.bind_to_any_port("127.0.0.1");
        FServer.Post(".*", [this](const httplib::Request &req, httplib::Response &res) {
            // The handler runs on a server thread while the test reads the recorded fields from
            // its own, hence the lock.
            QMutexLocker lock(&FLock);
            FPath = QString::fromStdString(req.path);
            FAction = QString::fromStdString(req.get_header_value("SOAPAction"));
            FContentType = QString::fromStdString(req.get_header_value("Content-Type"));
            FBody = QByteArray::fromStdString(req.body);
            res.status = FStatus;
            res.set_content(FAnswer.toStdString(), "text/xml; charset=utf-8");
        });
        if (FPort > 0)
            FThread = std::thread([this] { FServer.listen_after_bind(); });
    }
    ~CannedService()
    {
        // stop ends listen_after_bind, and the join must finish before the members the handler
        // uses are destroyed. The thread is not joinable when the bind failed.
        FServer.stop();
        if (FThread.joinable())
            FThread.join();
    }
    int Port() const { return FPort; }
    QString Url() const { return u"http://127.0.0.1:%1/SKWsAesml.svc/soap"_s.arg(FPort); }

    // Set the answer before the client calls; it serves every later request until Answer or
    // AnswerFault replaces it.
    void Answer(const SoapElement &body, int status = 200)
    {
        SoapEnvelope envelope;
        envelope.AddBody(body);
        FAnswer = envelope.ToXml();
        FStatus = status;
    }
    void AnswerFault(const QString &text)
    {
        FAnswer = SoapEnvelope::Fault(u"Server"_s, text).ToXml();
        FStatus = 500;
    }
    SoapNode RequestBody()
    {
        QMutexLocker lock(&FLock);
        const SoapMessage message = ParseSoapMessage(FBody);
        return message.Body.isEmpty() ? SoapNode() : message.Body.first();
    }
    // The temporary locker lives to the end of the full expression, so the field is copied into
    // the result while the lock is held.
    QString Path() { return QMutexLocker(&FLock), FPath; }
    QString Action() { return QMutexLocker(&FLock), FAction; }
    QString ContentType() { return QMutexLocker(&FLock), FContentType; }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = -1;
    QMutex FLock;
    QString FPath, FAction, FContentType;
    QByteArray FBody;
    QByteArray FAnswer;
    int FStatus = 200;
};

SoapElement EspecificationAnswer(const std::optional<QString> &json, int exitCode)
{
    TServiceResponse2 result;
    result.Especification = json;
    result.ExitCode = exitCode;
    return AesmlWire::ServiceResponse(u"GetEspecificactionByLenguage"_s, result);
}

// Joins namespace and name, so a comparison catches a wrong namespace as well as a wrong order.
QStringList ChildNames(const SoapNode &node)
{
    QStringList names;
    for (const SoapNode &child : node.Children)
        names << child.Namespace + u'|' + child.Name;
    return names;
}

} // namespace

TEST(AesmlClient, EspecificacionSendsTheLanguageAsDigits)
{
    CannedService service;
    ASSERT_GT(service.Port(), 0);
    service.Answer(EspecificationAnswer(u"{\"texto\":{}}"_s, 0));

    TAESMLClientObject client;
    client.SetURL(service.Url());
    Variant out;
    // Starts with text to prove that a successful call clears it.
    QString error = u"stale"_s;
    const int result =
        client.Especificacion(Variant::Array({Variant::SmallInt(3), Variant(u"KFerrox"_s)}), out, error);

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(out.ArrayCount(), 1);
    EXPECT_EQ(out[0], Variant(u"{\"texto\":{}}"_s));

    EXPECT_EQ(service.Path(), u"/SKWsAesml.svc/soap"_s);
    EXPECT_EQ(service.Action(), u"\"http://tempuri.org/IKWsAesml/GetEspecificactionByLenguage\""_s);
    EXPECT_TRUE(service.ContentType().startsWith(u"text/xml"_s));
    const SoapNode body = service.RequestBody();
    EXPECT_TRUE(body.Is(kTempuri, u"GetEspecificactionByLenguage"));
    EXPECT_EQ(ChildNames(body), (QStringList{kTempuri + u"|LangId"_s, kTempuri + u"|ProgramId"_s}));
    EXPECT_EQ(body.ChildText(kTempuri, u"LangId"), u"3"_s);
    EXPECT_EQ(body.ChildText(kTempuri, u"ProgramId"), u"KFerrox"_s);
}

TEST(AesmlClient, EspecificacionWithoutDefinitionIsNoFailure)
{
    CannedService service;
    TAESMLClientObject client;
    client.SetURL(service.Url());
    Variant out;
    QString error;

    // Exit code 1 in a well-formed answer means there is no definition: the call still returns 0,
    // the text "ignored" is dropped and out keeps its single item, left Empty.
    service.Answer(EspecificationAnswer(u"ignored"_s, 1));
    EXPECT_EQ(client.Especificacion(Variant::Array({Variant(2), Variant(u"KFerrox"_s)}), out, error), 0);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(out.ArrayCount(), 1);
    EXPECT_TRUE(out[0].IsEmpty());
}

TEST(AesmlClient, FailuresAreResultOneWithTheMessage)
{
    TAESMLClientObject client;
    Variant out;
    QString error;
    const Variant request = Variant::Array({Variant(2), Variant(u"KFerrox"_s)});

    client.SetURL(u"http://127.0.0.1:%1/SKWsAesml.svc/soap"_s.arg(test::FreeLoopbackPort())); // nobody listens
    EXPECT_EQ(client.Especificacion(request, out, error), 1);
    EXPECT_FALSE(error.isEmpty());
    ASSERT_EQ(out.ArrayCount(), 1);
    EXPECT_TRUE(out[0].IsEmpty());

    CannedService service;
    client.SetURL(service.Url());
    service.AnswerFault(u"Idioma no soportado"_s);
    EXPECT_EQ(client.Especificacion(request, out, error), 1);
    EXPECT_EQ(error, u"Idioma no soportado"_s);

    EXPECT_EQ(client.Traducir(Variant::Array({Variant(2)}), out, error), 1);
    EXPECT_EQ(error, u"Idioma no soportado"_s);
    EXPECT_TRUE(out.IsEmpty());

    EXPECT_EQ(client.Especificacion(Variant(u"no array"_s), out, error), 1);
    EXPECT_FALSE(error.isEmpty());
}

TEST(AesmlClient, ArraysTravelAsTypedAnyTypeItems)
{
    CannedService service;
    TAESMLClientObject client;
    client.SetURL(service.Url());
    TAesmlArrayResponse canned;
    canned.Result = 0;
    canned.pDataOUT = VariantArray{Variant(u"Accept"_s), Variant(7), Variant::Null(),
                                   Variant(VariantArray{Variant(1.5), Variant(true)})};
    service.Answer(AesmlWire::ArrayResponse(u"Diccionario"_s, canned)); // no pStError

    // One value per wire type, at positions the checks below rely on: item 3 is 2^40 =
    // 1099511627776, too large for int; item 5 is Empty and travels as nil; item 7 adds 0.5 day to
    // the date, giving 12:00.
    const VariantArray input{Variant(2),
                             Variant(u"Aceptar"_s),
                             Variant::SmallInt(5),
                             Variant(qint64(1) << 40),
                             Variant(0.1),
                             Variant(),
                             Variant(QByteArray("\x01\x02")),
                             Variant(TDateTime::EncodeDate(2024, 3, 5) + 0.5),
                             Variant(VariantArray{Variant(u"x"_s)})};
    Variant out;
    QString error = u"stale"_s;
    EXPECT_EQ(client.Diccionario(Variant(input), out, error), 0);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(out, Variant(*canned.pDataOUT));

    EXPECT_EQ(service.Action(), u"\"http://tempuri.org/IKWsAesml/Diccionario\""_s);
    const SoapNode body = service.RequestBody();
    ASSERT_TRUE(body.Is(kTempuri, u"Diccionario"));
    const SoapNode *array = body.Child(kTempuri, u"pDataIN");
    ASSERT_NE(array, nullptr);
    QStringList types;
    for (const SoapNode &item : array->Children) {
        EXPECT_TRUE(item.Is(kArrays, u"anyType"));
        types << (item.IsNil() ? u"nil"_s : item.XsiTypeName);
    }
    EXPECT_EQ(types, (QStringList{u"int"_s, u"string"_s, u"short"_s, u"long"_s, u"double"_s, u"nil"_s,
                                  u"base64Binary"_s, u"dateTime"_s, u"ArrayOfanyType"_s}));
    EXPECT_EQ(array->Children[3].Text(), u"1099511627776"_s);
    EXPECT_EQ(array->Children[4].Text(), u"0.1"_s);
    EXPECT_EQ(array->Children[7].Text(), u"2024-03-05T12:00:00.000"_s);

    // What was sent reads back as the same values (Empty comes back as Null).
    VariantArray back = AnyTypeArrayFrom(*array);
    VariantArray expected = input;
    expected[5] = Variant::Null();
    EXPECT_EQ(back, expected);
}

TEST(AesmlClient, EmptyUrlGoesToTheLocalService)
{
    EXPECT_EQ(TAESMLClientObject::DefaultURL(), u"http://127.0.0.1:8730/SKWsAesml.svc/soap"_s);
    // The default address has a fixed port, so the server must bind exactly 8730; when another
    // process holds it, Port() is -1 and the test is skipped rather than failed. No SetURL call
    // follows: the request reaching this server is the proof.
    CannedService service(8730);
    if (service.Port() != 8730)
        GTEST_SKIP() << "port 8730 is taken on this machine (a translation service may be running)";
    service.Answer(EspecificationAnswer(u"{}"_s, 0));
    TAESMLClientObject client;
    Variant out;
    QString error;
    EXPECT_EQ(client.Especificacion(Variant::Array({Variant(2), Variant(u"KFerrox"_s)}), out, error), 0)
        << error.toStdString();
    EXPECT_EQ(service.Path(), u"/SKWsAesml.svc/soap"_s);
}
