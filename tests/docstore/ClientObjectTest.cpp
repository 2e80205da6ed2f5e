#include "docstore/MTOMDBStoreNativeObject.h"
#include "soap/SoapReader.h"
#include "tests/soap/ScriptedHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using kferrox::test::ScriptedHttpServer;

namespace kferrox {
namespace {

// Ends in a slash, so cutting it off an action leaves the bare operation name.
const QByteArray kPrefix = "Corvanta.MTOM.Documentation/IMTOMServiceManager/";

// Binds the prefixes s and i for the body, which is why fault bodies can use s:Fault and nil
// results i:nil without declaring them. The body is pasted in unescaped and must already be XML.
QByteArray Envelope(const QByteArray &body)
{
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><s:Body>" +
           body + "</s:Body></s:Envelope>";
}

// <Op>Response/<Op>Result with the outcome's fields in the data namespace.
QByteArray Outcome(const QByteArray &operation, const QByteArray &fields)
{
    // The default namespace covers the wrapper and its Result, while the prefix a is bound only on
    // the Result, so fields have to be written as a:NAME. Empty fields still produce a Result
    // element, which the client treats differently from an answer with no Result at all.
    return Envelope("<" + operation + "Response xmlns=\"Corvanta.MTOM.Documentation\"><" + operation +
                    "Result xmlns:a=\"http://schemas.datacontract.org/2004/07/MTOMServiceManager\">" +
                    fields + "</" + operation + "Result></" + operation + "Response>");
}

// The text goes in unescaped, so it must not contain markup characters.
QByteArray OutcomeOf(const QByteArray &operation, int code, const QByteArray &text)
{
    return Outcome(operation, "<a:CODIGO_SALIDA>" + QByteArray::number(code) +
                                  "</a:CODIGO_SALIDA><a:DESCRIPCION_SALIDA>" + text +
                                  "</a:DESCRIPCION_SALIDA>");
}

QByteArray OperationOf(const ScriptedHttpServer::Request &request)
{
    QByteArray action = request.Header("SOAPAction");
    // The header value arrives in quotes, and dropping the first and last character removes them.
    // An action without the expected prefix is returned whole, so the comparison in the test fails
    // and shows it.
    action = action.mid(1, action.size() - 2);
    return action.startsWith(kPrefix) ? action.mid(kPrefix.size()) : action;
}

// Answers every operation with code 0 and its own name (bytes operations with "data").
void AnswerEverything(ScriptedHttpServer &server)
{
    // The answer is worked out from the request itself, so one call to this helper serves a test
    // that goes through many operations.
    server.SetResponder([](const ScriptedHttpServer::Request &request) {
        const QByteArray operation = OperationOf(request);
        if (operation == "GetFileFromNativeStorage")
            return ScriptedHttpServer::Reply{
                200, "text/xml",
                Envelope("<GetFileFromNativeStorageResponse xmlns=\"Corvanta.MTOM.Documentation\">"
                         "<GetFileFromNativeStorageResult>ZGF0YQ==</GetFileFromNativeStorageResult>"
                         "</GetFileFromNativeStorageResponse>")};
        // Echoing the operation name as the description lets a test prove that SALIDA was filled
        // from the answer to this very call.
        return ScriptedHttpServer::Reply{200, "text/xml", OutcomeOf(operation, 0, operation)};
    });
}

// Keeps the blocks in the order sent, so comparing the list also checks their order. The namespace
// check is non-fatal and reports a failure in the calling test.
QStringList HeaderNames(const SoapMessage &message)
{
    QStringList names;
    for (const SoapNode &block : message.Headers) {
        EXPECT_EQ(block.Namespace, MTOMNs::Service.toString());
        names.append(block.Name);
    }
    return names;
}

// GoogleTest builds a new fixture for each test, so recorded requests and SALIDA never carry over
// from one test to the next.
class ClientObject : public ::testing::Test {
protected:
    // Declared before Client so that it is constructed first and destroyed last; the client never
    // outlives the server it points to.
    ScriptedHttpServer Server;
    TMTOMDBStoreNativeObject Client;
    void SetUp() override { Client.SetURL(Server.Url()); }
    SoapMessage LastRequest() const { return ParseSoapMessage(Server.Requests().last().Body); }
};

// Calls the wrappers one after another on the same client and checks the wire name, the header set
// and whether a payload is sent. One shared client also shows that headers of one call do not leak
// into the next.
TEST_F(ClientObject, EachWrapperSendsItsOperationWithItsHeader)
{
    AnswerEverything(Server);
    // Three header sets are in use: the file data, the attachment key and the attachment detail.
    // FILE is the wire name of the value set through SetARCHIVO.
    const QStringList data = {u"EMPRESA"_s, u"TABLA"_s, u"PROGRAMA"_s, u"LLAVE"_s,
                              u"FILE"_s,    u"TIPO"_s,  u"GUID"_s};
    const QStringList key = {u"EMPRESA"_s, u"GUID"_s};
    const QStringList info = {u"EMPRESA"_s, u"KEY"_s, u"CURRENT"_s};
    const QByteArray bytes = "file bytes";
    // Operation is listed apart from the call because the two can differ: LoadFileOnNativeStorage
    // sends LoadFileOnNativeStorageVarenta, and CreateTemplateOnProvider sends
    // CreateSecureTemplateVarenta.
    const struct {
        std::function<void(TMTOMDBStoreNativeObject &)> Call;
        QByteArray Operation;
        QStringList Headers;
        bool SendsBytes;
    } cases[] = {
        {[&](auto &c) { c.LoadFileOnNativeStorage(bytes); }, "LoadFileOnNativeStorageVarenta", data, true},
        {[&](auto &c) { c.MigrateFileOnNativeStorage(bytes); }, "MigrateFileOnNativeStorage", data, true},
        {[&](auto &c) { c.GetSecureDocumentVarenta(bytes); }, "GetSecureDocumentVarenta", data, true},
        {[](auto &c) { c.ViewListOfAttachments(); }, "ViewListOfAttachments", key, false},
        {[](auto &c) { c.DropFileOnNativeStorage(); }, "DropFileOnNativeStorage", info, false},
        {[](auto &c) { c.DropAllFilesOnNativeStorage(); }, "DropAllFilesOnNativeStorage", info, false},
        {[](auto &c) { EXPECT_EQ(c.GetFileFromNativeStorage(), QByteArray("data")); },
         "GetFileFromNativeStorage", info, false},
        {[](auto &c) { c.IsServiceOnline(); }, "IsServiceOnline", {}, false},
        {[](auto &c) { c.GetSignerFromWebServer(); }, "GetSignerFromWebServer", {}, false},
        {[](auto &c) { c.TaskAfterSignOnProvider(); }, "TaskAfterSignOnProvider", data, false},
        {[](auto &c) { c.CreateTemplateOnProvider(); }, "CreateSecureTemplateVarenta", data, false},
    };
    for (const auto &sample : cases) {
        sample.Call(Client);
        // Taken as a copy, so it stays valid whatever happens to the list it came from.
        const auto sent = Server.Requests().last();
        EXPECT_EQ(OperationOf(sent), sample.Operation);
        const SoapMessage request = ParseSoapMessage(sent.Body);
        EXPECT_EQ(HeaderNames(request), sample.Headers) << sample.Operation.constData();
        const SoapNode *wrapper = request.BodyElement();
        // Fatal, because the payload lookup below dereferences the wrapper.
        ASSERT_TRUE(wrapper && wrapper->Is(MTOMNs::Service, QString::fromLatin1(sample.Operation)));
        // A null payload is the expected result for operations that send no bytes, so its presence
        // is compared before its content is read.
        const SoapNode *payload = wrapper->Child(MTOMNs::Service, u"P_ObjectFileSOAP");
        EXPECT_EQ(payload != nullptr, sample.SendsBytes) << sample.Operation.constData();
        if (payload) {
            EXPECT_EQ(payload->Base64Bytes(), bytes);
        }
        // GetFileFromNativeStorage returns its bytes directly and leaves SALIDA as the previous
        // call set it, so its name would not be found there.
        if (sample.Operation != "GetFileFromNativeStorage") {
            EXPECT_EQ(Client.SALIDA()->DESCRIPCION_SALIDA(), QString::fromLatin1(sample.Operation));
        }
    }
    // One request per table row; a retry or an extra probe by the client would raise the count.
    EXPECT_EQ(Server.Requests().size(), 11);
}

// Changes DATA between two calls on one client, to show that the headers are taken from its values
// at the time of the call.
TEST_F(ClientObject, TwoUploadsCarryEachItsOwnData)
{
    AnswerEverything(Server);
    // The rows differ in every field. The first has an empty GUID, the second a file name with a
    // space and a non-ASCII letter, and a negative TIPO.
    const struct {
        int Empresa;
        const char16_t *Tabla, *Programa, *Archivo, *Guid;
        int Tipo;
    } uploads[] = {{1, u"BI_EMPDO", u"P1", u"a.pdf", u"", 7},
                   {2, u"NM_CONTR", u"P2", u"b ñ.pdf", u"g-2", -4}};
    for (const auto &upload : uploads) {
        Client.DATA()->SetEMPRESA(upload.Empresa);
        Client.DATA()->SetTABLA(QString::fromUtf16(upload.Tabla));
        Client.DATA()->SetPROGRAMA(QString::fromUtf16(upload.Programa));
        Client.DATA()->SetLLAVE(QString());
        Client.DATA()->SetARCHIVO(QString::fromUtf16(upload.Archivo));
        Client.DATA()->SetGUID(QString::fromUtf16(upload.Guid));
        Client.DATA()->SetTIPO(upload.Tipo);
        // The payload is the EMPRESA number as digits, \"1\" and then \"2\", which ties each body
        // to the headers sent with it.
        Client.LoadFileOnNativeStorage(QByteArray::number(upload.Empresa));
    }
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const SoapMessage message = ParseSoapMessage(requests.at(i).Body);
        // Dereferences the block without a check, so it relies on a block being sent even when its
        // value is empty, as LLAVE is here.
        auto block = [&](const char16_t *name) { return message.Header(MTOMNs::Service, name)->Text(); };
        EXPECT_EQ(block(u"EMPRESA"), QString::number(uploads[i].Empresa));
        EXPECT_EQ(block(u"TABLA"), QString::fromUtf16(uploads[i].Tabla));
        EXPECT_EQ(block(u"PROGRAMA"), QString::fromUtf16(uploads[i].Programa));
        EXPECT_EQ(block(u"LLAVE"), QString());
        EXPECT_EQ(block(u"FILE"), QString::fromUtf16(uploads[i].Archivo));
        EXPECT_EQ(block(u"TIPO"), QString::number(uploads[i].Tipo));
        EXPECT_EQ(block(u"GUID"), QString::fromUtf16(uploads[i].Guid));
        EXPECT_EQ(message.BodyElement()->Children.first().Base64Bytes(),
                  QByteArray::number(uploads[i].Empresa));
    }
}

// Covers answers that complete. A non-zero code such as 3 is an ordinary outcome with its own
// text, not an error.
TEST_F(ClientObject, ServiceAnswersBecomeTheOutcome)
{
    // An empty, a nil and an absent description all read as an empty string, and an absent code
    // reads as 0.
    const struct {
        const char *Name;
        QByteArray Fields;
        int Code;
        QString Text;
    } cases[] = {
        {"refusal",
         "<a:CODIGO_SALIDA>3</a:CODIGO_SALIDA><a:DESCRIPCION_SALIDA>Muy grande</a:DESCRIPCION_SALIDA>", 3,
         u"Muy grande"_s},
        {"success without text", "<a:CODIGO_SALIDA>0</a:CODIGO_SALIDA><a:DESCRIPCION_SALIDA/>", 0, QString()},
        {"nil text", "<a:CODIGO_SALIDA>0</a:CODIGO_SALIDA><a:DESCRIPCION_SALIDA i:nil=\"true\"/>", 0,
         QString()},
        {"no fields", "", 0, QString()},
    };
    for (const auto &sample : cases) {
        Server.SetReply({200, "text/xml", Outcome("LoadFileOnNativeStorageVarenta", sample.Fields)});
        // Seeds a code that no row expects, so the 0 in the last three rows can only come from the
        // call.
        Client.SALIDA()->SetCODIGO_SALIDA(99);
        const auto outcome = Client.LoadFileOnNativeStorage("x");
        EXPECT_EQ(outcome->CODIGO_SALIDA(), sample.Code) << sample.Name;
        EXPECT_EQ(outcome->DESCRIPCION_SALIDA(), sample.Text) << sample.Name;
        EXPECT_EQ(Client.SALIDA()->CODIGO_SALIDA(), sample.Code) << sample.Name;
        EXPECT_EQ(Client.SALIDA()->DESCRIPCION_SALIDA(), sample.Text) << sample.Name;
        // Both fields count as specified even when the answer left them out, as in the last row.
        EXPECT_TRUE(Client.SALIDA()->CODIGO_SALIDA_Specified() &&
                    Client.SALIDA()->DESCRIPCION_SALIDA_Specified());
    }
}

// Failures that the client absorbs: rather than throwing, it reports code -1 and puts the cause in
// the description.
TEST_F(ClientObject, CallsThatDoNotCompleteEndAsMinusOne)
{
    const QByteArray fault =
        Envelope("<s:Fault><faultcode>s:Server</faultcode><faultstring>Disco lleno</faultstring>"
                 "</s:Fault>");
    // Text is only a fragment that the description must contain, such as the HTTP status or the
    // name of the unexpected wrapper, so the rest of the wording may change.
    const struct {
        const char *Name;
        ScriptedHttpServer::Reply Reply;
        const char16_t *Text;
    } cases[] = {
        {"fault", {500, "text/xml", fault}, u"Disco lleno"},
        {"http error", {404, "text/html", "<html/>"}, u"404"},
        {"garbage", {200, "text/xml", "garbage"}, u"XML"},
        {"other wrapper", {200, "text/xml", OutcomeOf("Version", 0, "v")}, u"VersionResponse"},
        {"bad code",
         {200, "text/xml", Outcome("IsServiceOnline", "<a:CODIGO_SALIDA>x</a:CODIGO_SALIDA>")},
         u"CODIGO_SALIDA"},
    };
    for (const auto &sample : cases) {
        Server.SetReply(sample.Reply);
        const auto outcome = Client.IsServiceOnline();
        EXPECT_EQ(outcome->CODIGO_SALIDA(), -1) << sample.Name;
        EXPECT_EQ(Client.SALIDA()->CODIGO_SALIDA(), -1) << sample.Name;
        EXPECT_TRUE(Client.SALIDA()->DESCRIPCION_SALIDA().contains(QString::fromUtf16(sample.Text)))
            << sample.Name << ": " << Client.SALIDA()->DESCRIPCION_SALIDA().toStdString();
        // The returned outcome and SALIDA have to tell the same story, since callers may read
        // either.
        EXPECT_EQ(outcome->DESCRIPCION_SALIDA(), Client.SALIDA()->DESCRIPCION_SALIDA());
    }
}

TEST_F(ClientObject, UnreachableServiceIsMinusOneWithTheTransportMessage)
{
    // With nothing listening on the port, the connection fails before there is any HTTP answer to
    // interpret.
    Client.SetURL(
        u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(test::FreeLoopbackPort()));
    std::unique_ptr<T_SALIDA> outcome;
    // The assignment sits inside the macro so that an exception is reported as a test failure; a
    // transport error must end as an outcome.
    ASSERT_NO_THROW(outcome = Client.IsServiceOnline());
    EXPECT_EQ(Client.SALIDA()->CODIGO_SALIDA(), -1);
    EXPECT_TRUE(Client.SALIDA()->DESCRIPCION_SALIDA().contains(u"connect"_s, Qt::CaseInsensitive))
        << Client.SALIDA()->DESCRIPCION_SALIDA().toStdString();
}

// The one failure here that is not turned into -1: a correct wrapper without its Result throws,
// and SALIDA still holds the answer of the call before.
TEST_F(ClientObject, MissingResultEscapesAndSalidaKeepsItsValues)
{
    Server.SetReply({200, "text/xml", OutcomeOf("IsServiceOnline", 0, "antes")});
    Client.IsServiceOnline();
    Server.SetReply(
        {200, "text/xml", Envelope("<IsServiceOnlineResponse xmlns=\"Corvanta.MTOM.Documentation\"/>")});
    EXPECT_THROW(Client.IsServiceOnline(), EMTOMResultMissing);
    EXPECT_EQ(Client.SALIDA()->CODIGO_SALIDA(), 0);
    EXPECT_EQ(Client.SALIDA()->DESCRIPCION_SALIDA(), u"antes"_s);
}

TEST_F(ClientObject, GetFileLeavesSalidaAloneAndAnswersEmptyOnError)
{
    Server.SetReply({200, "text/xml", OutcomeOf("IsServiceOnline", 4, "previo")});
    Client.IsServiceOnline();
    const struct {
        const char *Name;
        ScriptedHttpServer::Reply Reply;
        QByteArray Bytes;
        bool Error;
    } cases[] = {
        {"bytes",
         {200, "text/xml",
          Envelope("<GetFileFromNativeStorageResponse "
                   "xmlns=\"Corvanta.MTOM.Documentation\"><GetFileFromNativeStorageResult>"
                   "AAEC</GetFileFromNativeStorageResult></GetFileFromNativeStorageResponse>")},
         QByteArray("\x00\x01\x02", 3),
         false},
        {"nil",
         {200, "text/xml",
          Envelope("<GetFileFromNativeStorageResponse "
                   "xmlns=\"Corvanta.MTOM.Documentation\"><GetFileFromNativeStorageResult "
                   "i:nil=\"true\"/></GetFileFromNativeStorageResponse>")},
         QByteArray(),
         false},
        {"fault",
         {500, "text/xml",
          Envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring>No existe</faultstring></s:Fault>")},
         QByteArray(),
         true},
        {"missing result",
         {200, "text/xml",
          Envelope("<GetFileFromNativeStorageResponse xmlns=\"Corvanta.MTOM.Documentation\"/>")},
         QByteArray(),
         true},
    };
    for (const auto &sample : cases) {
        Server.SetReply(sample.Reply);
        EXPECT_EQ(Client.GetFileFromNativeStorage(), sample.Bytes) << sample.Name;
        EXPECT_EQ(Client.ErrorGetFile().isEmpty(), !sample.Error) << sample.Name;
        EXPECT_EQ(Client.SALIDA()->CODIGO_SALIDA(), 4) << sample.Name;
        EXPECT_EQ(Client.SALIDA()->DESCRIPCION_SALIDA(), u"previo"_s) << sample.Name;
    }
    Client.SetURL(u"http://127.0.0.1:%1/x"_s.arg(test::FreeLoopbackPort())); // nobody listens there
    EXPECT_EQ(Client.GetFileFromNativeStorage(), QByteArray());
    EXPECT_EQ(Client.SALIDA()->CODIGO_SALIDA(), 4);
}

// Uses no fixture, because SetUp would set a URL and hide the default.
TEST(ClientObjectEndpoint, EmptyUrlGoesToTheLocalServicePath)
{
    TMTOMDBStoreNativeObject client;
    EXPECT_EQ(TMTOMDBStoreNativeObject::DefaultURL(),
              u"http://localhost:8720/MTOMServiceManager/SMTOMServiceManager.svc"_s);
    EXPECT_EQ(client.EndpointURL(), TMTOMDBStoreNativeObject::DefaultURL());
    std::unique_ptr<ScriptedHttpServer> server;
    // The default URL has a fixed port, so the server must bind exactly that one. If it is taken,
    // only the live part is skipped; the two URL checks above have already run.
    try {
        server = std::make_unique<ScriptedHttpServer>(8720);
    } catch (const std::exception &) {
        GTEST_SKIP() << "port 8720 of 127.0.0.1 is in use; the default endpoint cannot be checked live";
    }
    server->SetReply({200, "text/xml", OutcomeOf("IsServiceOnline", 0, "local")});
    client.IsServiceOnline();
    ASSERT_EQ(server->Requests().size(), 1);
    EXPECT_EQ(server->Requests().first().Path, QByteArray("/MTOMServiceManager/SMTOMServiceManager.svc"));
    EXPECT_EQ(client.SALIDA()->DESCRIPCION_SALIDA(), u"local"_s);
}

TEST(ClientObjectFiles, FileToByteArrayAndBack)
{
    QTemporaryDir dir;
    TMTOMDBStoreNativeObject client;
    // Covers the empty file, a single byte, and sizes just below, at and above 1024.
    for (const qsizetype size : {0, 1, 1023, 1024, 1025, 2048, 5000}) {
        QByteArray bytes(size, Qt::Uninitialized);
        // The pattern repeats every 251 bytes, which does not divide 1024, so a block copied twice
        // or out of order shows up: byte 1024 holds 20 (1024 - 4 * 251), not 0.
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i % 251);
        const QString path = dir.filePath(u"f%1.bin"_s.arg(size));
        client.ByteArrayToFile(bytes, path);
        EXPECT_EQ(client.FileToByteArray(path), bytes) << size;
    }
    // This file already holds 5000 bytes, so reading back exactly five proves that the old tail
    // was cut off.
    const QString path = dir.filePath(u"f5000.bin"_s);
    client.ByteArrayToFile("short", path); // replaces
    EXPECT_EQ(client.FileToByteArray(path), QByteArray("short"));

    // Fails to open the same path with plain QFile to obtain the system's own error text, which
    // keeps the comparison independent of platform and language.
    QFile missing(dir.filePath(u"missing.pdf"_s));
    missing.open(QIODevice::ReadOnly);
    try {
        client.FileToByteArray(missing.fileName());
        FAIL() << "no error";
    } catch (const EInOutError &error) {
        EXPECT_EQ(error.Message(), missing.errorString());
    }
    // A directory cannot be opened as a file for writing, which makes the write fail.
    EXPECT_THROW(client.ByteArrayToFile("x", dir.path()), EInOutError);
}

} // namespace
} // namespace kferrox
