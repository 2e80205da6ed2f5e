#include "docstore/MTOMDBStoreNativeObject.h"
#include "soap/HttpTransport.h"
#include "soap/SoapClient.h"
#include "tests/servers/docstore/StoreBackends.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

// Each case runs against both back ends: the local folder and S3 with PostgreSQL.
class DocStoreServer : public ::testing::TestWithParam<test::StoreKind> {
protected:
    void SetUp() override { KF_MAKE_STORE_BACKEND(Backend, GetParam(), Data.path()); }
    void Start(const QStringList &extra = {})
    {
        ASSERT_TRUE(Server.StartOnFreePort(u"kferrox-docstore"_s, Backend->Arguments() + extra))
            << Server.Output().toStdString();
        Port = Server.Port();
        Client.SetURL(Url());
    }
    QString Url() const
    {
        return u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(Port);
    }

    // Every field of DATA is written on each call, so nothing from an earlier upload leaks into
    // this one. An empty guid asks the server for a new one, which comes back as the text of the
    // outcome.
    std::unique_ptr<T_SALIDA> Upload(const QByteArray &bytes, int empresa = 1, const QString &guid = {},
                                     const QString &archivo = u"contrato.pdf"_s)
    {
        Client.DATA()->SetEMPRESA(empresa);
        Client.DATA()->SetTABLA(u"BI_EMPDO"_s);
        Client.DATA()->SetPROGRAMA(u"FERROX"_s);
        Client.DATA()->SetLLAVE(QString());
        Client.DATA()->SetARCHIVO(archivo);
        Client.DATA()->SetTIPO(7);
        Client.DATA()->SetGUID(guid);
        return Client.LoadFileOnNativeStorage(bytes);
    }
    // The listing comes back as a JSON array inside the outcome's text. On a failure the text is
    // no such array, so the result is empty and the caller's size check fails as well.
    QJsonArray List(int empresa, const QString &guid)
    {
        Client.KEY()->SetEMPRESA(empresa);
        Client.KEY()->SetGUID(guid);
        const auto outcome = Client.ViewListOfAttachments();
        EXPECT_EQ(outcome->CODIGO_SALIDA(), 0) << outcome->DESCRIPCION_SALIDA().toStdString();
        return QJsonDocument::fromJson(outcome->DESCRIPCION_SALIDA().toUtf8()).array();
    }
    // A failed download gives an empty array, just like an empty file; ErrorGetFile() tells the
    // two apart. The values set in INFO stay there for later calls, such as the drops.
    QByteArray Get(int empresa, int key, int current)
    {
        Client.INFO()->SetEMPRESA(empresa);
        Client.INFO()->SetKEY(key);
        Client.INFO()->SetCURRENT(current);
        return Client.GetFileFromNativeStorage();
    }
    // Files remaining here after the calls have ended would be uploads that were neither finished
    // nor removed.
    QStringList LeftInTemp() const { return QDir(Data.filePath(u"tmp"_s)).entryList(QDir::Files); }

    QTemporaryDir Data;
    std::unique_ptr<test::StoreBackend> Backend;
    quint16 Port = 0;
    test::ServerProcess Server;
    TMTOMDBStoreNativeObject Client;
};

QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The size is the seed, so a given size yields the same bytes on every run and a failure can
    // be repeated.
    QRandomGenerator generator(size);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

TEST_P(DocStoreServer, StoresTheBytesItReceivesUnderANewGuid)
{
    Start();
    EXPECT_EQ(Client.IsServiceOnline()->CODIGO_SALIDA(), 0);
    for (const qsizetype size : {0, 1, 5, 3 * 1024 * 1024 + 1}) {
        const QByteArray bytes = RandomBytes(size);
        const auto outcome = Upload(bytes);
        ASSERT_EQ(outcome->CODIGO_SALIDA(), 0) << outcome->DESCRIPCION_SALIDA().toStdString();
        const QString guid = outcome->DESCRIPCION_SALIDA();
        EXPECT_FALSE(QUuid::fromString(guid).isNull()) << guid.toStdString();

        // Kept before the answer, byte for byte, and described in the metadata.
        const std::optional<QByteArray> stored = Backend->BytesAt(Backend->Locate(guid, 1));
        ASSERT_TRUE(stored) << size;
        EXPECT_TRUE(*stored == bytes) << size;
        const QJsonArray files = List(1, guid);
        ASSERT_EQ(files.size(), 1);
        const QJsonObject file = files.first().toObject();
        EXPECT_EQ(file[u"FILE"_s].toString(), u"contrato.pdf"_s);
        EXPECT_EQ(file[u"SIZE"_s].toInteger(), size);
        EXPECT_EQ(file[u"SHA256"_s].toString(),
                  QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        EXPECT_TRUE(Get(1, file[u"KEY"_s].toInt(), 1) == bytes) << size;
        EXPECT_TRUE(Client.ErrorGetFile().isEmpty()) << Client.ErrorGetFile().toStdString();
    }
    EXPECT_TRUE(LeftInTemp().isEmpty());
}

TEST_P(DocStoreServer, AGivenGuidKeepsItsFilesTogether)
{
    Start();
    const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto first = Upload("uno", 1, guid.toUpper(), u"a.pdf"_s);
    ASSERT_EQ(first->CODIGO_SALIDA(), 0);
    EXPECT_EQ(first->DESCRIPCION_SALIDA(), guid);
    EXPECT_EQ(Upload("dos", 1, u"{"_s + guid + u"}"_s, u"b.pdf"_s)->DESCRIPCION_SALIDA(), guid);
    const QJsonArray files = List(1, guid);
    ASSERT_EQ(files.size(), 2);
    const int key = files.at(0).toObject()[u"KEY"_s].toInt();
    EXPECT_EQ(files.at(1).toObject()[u"CURRENT"_s].toInt(), 2);
    EXPECT_EQ(files.at(1).toObject()[u"FILE"_s].toString(), u"b.pdf"_s);
    EXPECT_EQ(Get(1, key, 1), QByteArray("uno"));
    EXPECT_EQ(Get(1, key, 0), QByteArray("dos")); // 0: the latest

    // Another company sees nothing of it and cannot write under it.
    const auto foreign = Upload("tres", 2, guid);
    EXPECT_EQ(foreign->CODIGO_SALIDA(), 2);
    EXPECT_TRUE(foreign->DESCRIPCION_SALIDA().contains(u"otra empresa"_s));
    EXPECT_EQ(Get(2, key, 1), QByteArray());
    EXPECT_FALSE(Client.ErrorGetFile().isEmpty());

    const QString firstAt = Backend->Locate(guid, 1), secondAt = Backend->Locate(guid, 2);
    ASSERT_TRUE(Backend->BytesAt(firstAt) && Backend->BytesAt(secondAt));
    Client.INFO()->SetEMPRESA(1);
    Client.INFO()->SetKEY(key);
    Client.INFO()->SetCURRENT(1);
    EXPECT_EQ(Client.DropFileOnNativeStorage()->CODIGO_SALIDA(), 0);
    EXPECT_EQ(Client.DropFileOnNativeStorage()->CODIGO_SALIDA(), 1);
    EXPECT_FALSE(Backend->BytesAt(firstAt));
    EXPECT_TRUE(Backend->BytesAt(secondAt));
    EXPECT_EQ(Client.DropAllFilesOnNativeStorage()->CODIGO_SALIDA(), 0);
    Client.KEY()->SetGUID(guid);
    EXPECT_EQ(Client.ViewListOfAttachments()->CODIGO_SALIDA(), 1);
    EXPECT_FALSE(Backend->BytesAt(secondAt));
    EXPECT_EQ(Backend->StoredCount(), 0);
}

TEST_P(DocStoreServer, RefusalsComeAsOutcomesWithTheirReason)
{
    Start({u"--max-size"_s, u"1K"_s});
    const QDir outside(Data.path());
    const struct {
        const char *Name;
        std::function<std::unique_ptr<T_SALIDA>()> Call;
        int Code;
        const char16_t *Text;
    } cases[] = {
        {"escaping guid", [&] { return Upload("x", 1, u"../../escaped"_s); }, 2, u"GUID"},
        {"too large", [&] { return Upload(QByteArray(1025, 'a')); }, 3, u"1024 bytes"},
        {"migrate without guid", [&] { return Client.MigrateFileOnNativeStorage("x"); }, 2, u"GUID"},
        {"signing", [&] { return Client.GetSignerFromWebServer(); }, 4, u"firma"},
        {"secure document", [&] { return Client.GetSecureDocumentVarenta("x"); }, 4, u"firma"},
        {"list with a bad guid",
         [&] {
             Client.KEY()->SetGUID(u"nope"_s);
             return Client.ViewListOfAttachments();
         },
         2, u"GUID"},
    };
    for (const auto &sample : cases) {
        const auto outcome = sample.Call();
        EXPECT_EQ(outcome->CODIGO_SALIDA(), sample.Code) << sample.Name;
        EXPECT_TRUE(outcome->DESCRIPCION_SALIDA().contains(QString::fromUtf16(sample.Text)))
            << sample.Name << ": " << outcome->DESCRIPCION_SALIDA().toStdString();
    }
    EXPECT_EQ(Upload(QByteArray(1024, 'a'))->CODIGO_SALIDA(), 0); // exactly the limit
    EXPECT_FALSE(QFile::exists(Data.filePath(u"../escaped"_s)));
    EXPECT_TRUE(LeftInTemp().isEmpty());
}

TEST_P(DocStoreServer, RequestsOutsideTheContractAreFaults)
{
    Start();
    auto post = [&](const QByteArray &action, const QByteArray &body) {
        SoapByteSource source;
        source.AppendMarkup(body);
        return HttpTransport().Post(
            Url(), {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"" + action + '"'}, source);
    };
    const QByteArray prefix = "Corvanta.MTOM.Documentation/IMTOMServiceManager/";
    const QByteArray envelope = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                                "<Version xmlns=\"Corvanta.MTOM.Documentation\"/></s:Body></s:Envelope>";
    const struct {
        const char *Name;
        QByteArray Action, Body;
        const char *Text;
    } cases[] = {
        {"garbage", prefix + "IsServiceOnline", "not xml at all", "XML"},
        {"declared only", prefix + "Version", envelope, "no está implementada"},
        {"unknown action", "urn:other/Op", envelope, "no corresponde"},
        {"body of another operation", prefix + "IsServiceOnline", envelope, "IsServiceOnline"},
        {"bad base64", prefix + "LoadFileOnNativeStorageVarenta",
         "<s:Envelope "
         "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><LoadFileOnNativeStorageVarenta "
         "xmlns=\"Corvanta.MTOM.Documentation\"><P_ObjectFileSOAP>@@@@</P_ObjectFileSOAP>"
         "</LoadFileOnNativeStorageVarenta></s:Body></s:Envelope>",
         "base64"},
    };
    for (const auto &sample : cases) {
        const HttpResponse response = post(sample.Action, sample.Body);
        EXPECT_EQ(response.Status, 500) << sample.Name;
        try {
            ReadSoapResponse(response.ContentType, response.Body).ThrowIfFault();
            ADD_FAILURE() << sample.Name << ": not a fault";
        } catch (const ESOAPFault &fault) {
            EXPECT_TRUE(fault.FaultString().contains(QString::fromUtf8(sample.Text)))
                << sample.Name << ": " << fault.FaultString().toStdString();
        }
    }
    // A missing payload is the caller's mistake, answered as an outcome.
    SoapEnvelope request;
    const std::pair<const char16_t *, const char16_t *> blocks[] = {
        {u"EMPRESA", u"1"}, {u"TABLA", u""}, {u"PROGRAMA", u""}, {u"LLAVE", u""},
        {u"FILE", u""},     {u"TIPO", u"1"}, {u"GUID", u""}};
    for (const auto &[name, value] : blocks)
        request.AddHeader(SoapElement::WithText(MTOMNs::Service.toString(), QString::fromUtf16(name),
                                                QString::fromUtf16(value)));
    request.AddBody(SoapElement(MTOMNs::Service.toString(), u"LoadFileOnNativeStorageVarenta"_s));
    const SoapMessage missing =
        InvokeSoap(Url(), QString::fromLatin1(prefix + "LoadFileOnNativeStorageVarenta"), request);
    const auto outcome = ReadMTOMOutcome(MTOMOperation(u"LoadFileOnNativeStorageVarenta"_s), missing);
    EXPECT_EQ(outcome->CODIGO_SALIDA(), 2);
    EXPECT_TRUE(outcome->DESCRIPCION_SALIDA().contains(u"P_ObjectFileSOAP"_s));
}

TEST_P(DocStoreServer, MultipartAnswersReadLikePlainOnes)
{
    Start({u"--multipart"_s});
    EXPECT_EQ(Client.IsServiceOnline()->CODIGO_SALIDA(), 0);
    const QByteArray bytes = RandomBytes(70000);
    const auto outcome = Upload(bytes);
    ASSERT_EQ(outcome->CODIGO_SALIDA(), 0) << outcome->DESCRIPCION_SALIDA().toStdString();
    const QJsonArray files = List(1, outcome->DESCRIPCION_SALIDA());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(Get(1, files.first().toObject()[u"KEY"_s].toInt(), 1) == bytes);
}

} // namespace
} // namespace kferrox

namespace kferrox {
namespace {

// A whole upload envelope sent raw, so the test decides what the HTTP framing says.
std::string UploadRequest(TMTOMDBStoreNativeObject &client, const QByteArray &bytes, qint64 declaredExtra)
{
    // The request is built from the client's own header blocks and body writer, so it is a valid
    // upload in everything but its length. Content-Length is the real body size plus
    // declaredExtra; 0 would make an honest request.
    SoapEnvelope request;
    for (SoapElement &block : client.DATA()->HeaderBlocks())
        request.AddHeader(std::move(block));
    request.AddBody(
        WriteMTOMRequest(MTOMOperation(u"LoadFileOnNativeStorageVarenta"_s), {TMTOMValue::FromBytes(bytes)}));
    const QByteArray body = request.ToSource().ReadAll();
    const QByteArray head = "POST /MTOMServiceManager/SMTOMServiceManager.svc HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Type: text/xml; charset=utf-8\r\nSOAPAction: \"" +
                            MTOMSoapAction(u"LoadFileOnNativeStorageVarenta"_s).toUtf8() +
                            "\"\r\nContent-Length: " + QByteArray::number(body.size() + declaredExtra) +
                            "\r\n\r\n";
    return QByteArray(head + body).toStdString();
}

// The envelope is complete, but its Content-Length promised more: the request was cut, and
// nothing of it may be stored or answered as a success.
TEST_P(DocStoreServer, ABodyShorterThanItsContentLengthIsNotStored)
{
    Start();
    Client.DATA()->SetEMPRESA(1);
    Client.DATA()->SetTABLA(u"BI_EMPDO"_s);
    Client.DATA()->SetPROGRAMA(u"FERROX"_s);
    Client.DATA()->SetARCHIVO(u"cortado.pdf"_s);
    Client.DATA()->SetTIPO(7);
    const std::string request = UploadRequest(Client, RandomBytes(200000), 64);

    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::send(socket, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    ::shutdown(socket, SHUT_WR);
    std::string answer;
    char buffer[4096];
    ssize_t count;
    while ((count = ::recv(socket, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, size_t(count));
    ::close(socket);

    EXPECT_EQ(answer.find("CODIGO_SALIDA>0<"), std::string::npos) << answer;
    EXPECT_EQ(Backend->StoredCount(), 0);
    EXPECT_TRUE(LeftInTemp().isEmpty());
    // The store still serves.
    EXPECT_EQ(Upload("entero")->CODIGO_SALIDA(), 0);
}

} // namespace
} // namespace kferrox

namespace kferrox {
namespace {

// Each header text at the length its column holds is stored; one character more is refused,
// saying which header and how long it may be, and nothing of the upload stays.
// curl asks before every body beyond 1 MB: large requests one after another, more of them than the
// store has large-body slots, each reach the service (which refuses these as no SOAP message),
// and the store still takes a file afterwards.
TEST_P(DocStoreServer, LargeBodiesSentAfter100ContinueAreServedOneAfterAnother)
{
    Start();
    for (int i = 0; i < 10; ++i) {
        const qsizetype size = (9 << 20) + i * (23 << 20) / 9; // 9 to 32 MiB
        EXPECT_EQ(test::PostExpectingContinue(Port, "/MTOMServiceManager/SMTOMServiceManager.svc", "text/xml",
                                              QByteArray(size, ' ')),
                  "HTTP/1.1 500 Internal Server Error")
            << i;
    }
    EXPECT_EQ(Upload("contrato")->CODIGO_SALIDA(), 0);
}

TEST_P(DocStoreServer, HeaderTextsAreLimitedToTheirColumns)
{
    Start();
    const struct {
        const char *Name;
        std::function<void(qsizetype)> Set;
        qsizetype Max;
        const char16_t *Block;
    } cases[] = {
        {"TABLA", [&](qsizetype n) { Client.DATA()->SetTABLA(QString(n, u'T')); }, 30, u"TABLA"},
        {"PROGRAMA", [&](qsizetype n) { Client.DATA()->SetPROGRAMA(QString(n, u'P')); }, 8, u"PROGRAMA"},
        {"LLAVE", [&](qsizetype n) { Client.DATA()->SetLLAVE(QString(n, u'L')); }, 255, u"LLAVE"},
        {"FILE", [&](qsizetype n) { Client.DATA()->SetARCHIVO(QString(n, u'ñ')); }, 255, u"FILE"},
    };
    for (const auto &sample : cases) {
        for (const qsizetype length : {sample.Max, sample.Max + 1, qsizetype(1 << 20)}) {
            Client.DATA()->SetEMPRESA(1);
            Client.DATA()->SetTABLA(u"BI_EMPDO"_s);
            Client.DATA()->SetPROGRAMA(u"FERROX"_s);
            Client.DATA()->SetLLAVE(QString());
            Client.DATA()->SetARCHIVO(u"a.pdf"_s);
            Client.DATA()->SetTIPO(1);
            Client.DATA()->SetGUID(QString());
            sample.Set(length);
            const auto outcome = Client.LoadFileOnNativeStorage("bytes");
            const QString text = outcome->DESCRIPCION_SALIDA();
            if (length == sample.Max) {
                ASSERT_EQ(outcome->CODIGO_SALIDA(), 0) << sample.Name << ": " << text.toStdString();
                const QJsonObject stored = List(1, text).first().toObject();
                const QString column = sample.Block == std::u16string_view(u"LLAVE")
                                           ? QString()
                                           : stored[QString::fromUtf16(sample.Block)].toString();
                if (!column.isNull())
                    EXPECT_EQ(column.size(), sample.Max) << sample.Name;
                continue;
            }
            EXPECT_EQ(outcome->CODIGO_SALIDA(), 2) << sample.Name << " " << length;
            EXPECT_TRUE(text.contains(QString::fromUtf16(sample.Block)) &&
                        text.contains(u"como mucho %1 caracteres"_s.arg(sample.Max)))
                << sample.Name << ": " << text.left(200).toStdString();
            EXPECT_LT(text.size(), 200) << sample.Name; // the text itself is not echoed
        }
    }
    EXPECT_TRUE(LeftInTemp().isEmpty());
    EXPECT_EQ(Backend->StoredCount(), 4);
}

// A header that carries line breaks does not make a line of its own (XML carries no other
// control character; the escapes themselves are RequestLog's test).
TEST_P(DocStoreServer, ARequestCannotForgeALogLine)
{
    Start();
    const QString forged = u"kferrox-docstore: forjada"_s;
    Client.DATA()->SetEMPRESA(1);
    Client.DATA()->SetTABLA(u"T\n"_s + forged.left(27));
    Client.DATA()->SetPROGRAMA(u"P\r\n"_s);
    Client.DATA()->SetLLAVE(QString());
    Client.DATA()->SetARCHIVO(u"a\nb.pdf"_s);
    Client.DATA()->SetTIPO(1);
    Client.DATA()->SetGUID(QString());
    ASSERT_EQ(Client.LoadFileOnNativeStorage("x")->CODIGO_SALIDA(), 0);
    // A refused one logs its reason, which names no request text.
    Client.DATA()->SetGUID(u"no\nes"_s);
    EXPECT_EQ(Client.LoadFileOnNativeStorage("x")->CODIGO_SALIDA(), 2);
    Server.Stop();
    const QString log = Server.Output();
    int requests = 0;
    for (const QString &line : log.split(u'\n', Qt::SkipEmptyParts)) {
        EXPECT_TRUE(line.contains(u" kferrox-docstore: "_s)) << line.toStdString();
        EXPECT_FALSE(line.startsWith(u"kferrox-docstore: forjada"_s)) << line.toStdString();
        EXPECT_FALSE(line.contains(u'\r')) << line.toStdString();
        if (line.contains(u"POST LoadFileOnNativeStorageVarenta"_s))
            ++requests;
    }
    EXPECT_EQ(requests, 2) << log.toStdString();
    EXPECT_TRUE(log.contains(u"TABLA=T\\nkferrox-docstore: forjada"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"\"no\\nes\""_s)) << log.toStdString();
}

} // namespace
} // namespace kferrox

namespace kferrox {
namespace {
INSTANTIATE_TEST_SUITE_P(Backends, DocStoreServer,
                         ::testing::Values(test::StoreKind::Local, test::StoreKind::S3), test::StoreKindName);
} // namespace
} // namespace kferrox
