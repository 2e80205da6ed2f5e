#include "language/AESMLClientLibrary.h"
#include "language/SKWsAesml.h"
#include "soap/SoapEnvelope.h"
#include "soap/SoapNamespaces.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <httplib.h>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

const QString kTempuri = u"http://tempuri.org/"_s;
// The operation's wrapper and result elements are in kTempuri, while the fields inside the result
// are in this namespace. The first test checks both.
const QString kData = u"http://schemas.datacontract.org/2004/07/Varenta.Aesml.Common"_s;

// The line break and indentation inside the raw string matter: answers are compared with these
// exact bytes, so a server that parsed and rewrote the JSON would fail.
const QByteArray kEnglish = R"({"texto":{"traducciones":[
    {"original":"Aceptar","traducido":"OK"},
    {"original":"Cancelar","traducido":"Cancel"}]}})";

class TranslateServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FData = new QTemporaryDir;
        Write(u"2/KFerrox.json"_s, kEnglish);
        Write(u"2/Otro.json"_s,
              R"({"texto":{"traducciones":[{"original":"aceptar","traducido":"Accept"}]}})");
        Write(u"3/Roto.json"_s, "{ not json");
        Write(u"Secreto.json"_s, R"({"texto":{}})");
        FServer = new test::ServerProcess;
        ASSERT_TRUE(FServer->StartOnFreePort(u"kferrox-translate"_s, {u"--data"_s, FData->path()}))
            << FServer->Output().toStdString();
        FPort = FServer->Port();
    }
    static void TearDownTestSuite()
    {
        delete FServer;
        delete FData;
    }
    static void Write(const QString &relative, const QByteArray &content)
    {
        const QString path = QDir(FData->path()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QString Url() { return u"http://127.0.0.1:%1/SKWsAesml.svc/soap"_s.arg(FPort); }

    // What a client sees for Especificacion: result, error text and element 0.
    static std::tuple<int, QString, Variant> Especificacion(const Variant &lang, const QString &program)
    {
        TAESMLClientObject client;
        client.SetURL(Url());
        Variant out;
        QString error;
        const int result = client.Especificacion(Variant::Array({lang, Variant(program)}), out, error);
        // Any other element count turns into a text that no case expects, so the comparison fails
        // instead of an index going out of range.
        return {result, error, out.ArrayCount() == 1 ? out[0] : Variant(u"not one element"_s)};
    }

    // Sends the action exactly as given, so callers write its quotes themselves. Action and body
    // are independent, which lets a test send a pair that doesn't match. The result holds no
    // response when the connection fails, so callers assert it before using it.
    static httplib::Result Post(const std::string &action, const SoapElement &body)
    {
        SoapEnvelope envelope;
        envelope.AddBody(body);
        httplib::Client http("127.0.0.1", FPort);
        return http.Post("/SKWsAesml.svc/soap", {{"SOAPAction", action}}, envelope.ToXml().toStdString(),
                         "text/xml; charset=utf-8");
    }

    // Static because SetUpTestSuite runs without a fixture object, while GoogleTest builds a new
    // object for each test.
    static inline QTemporaryDir *FData = nullptr;
    static inline test::ServerProcess *FServer = nullptr;
    static inline quint16 FPort = 0;
};

} // namespace

TEST_F(TranslateServer, AnswersTheDefinitionElementByElement)
{
    TGetEspecificactionRequest request{u"2"_s, u"KFerrox"_s};
    const auto res = Post("\"http://tempuri.org/IKWsAesml/GetEspecificactionByLenguage\"",
                          AesmlWire::EspecificationRequest(request));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/xml; charset=utf-8");
    const SoapMessage message = ParseSoapMessage(QByteArray::fromStdString(res->body));
    ASSERT_EQ(message.Body.size(), 1);
    const SoapNode &wrapper = message.Body.first();
    EXPECT_TRUE(wrapper.Is(kTempuri, u"GetEspecificactionByLenguageResponse"));
    ASSERT_EQ(wrapper.Children.size(), 1);
    const SoapNode &result = wrapper.Children.first();
    EXPECT_TRUE(result.Is(kTempuri, u"GetEspecificactionByLenguageResult"));
    // Exactly two fields, checked by position: the definition first, then the exit code.
    ASSERT_EQ(result.Children.size(), 2);
    EXPECT_TRUE(result.Children[0].Is(kData, u"Especification"));
    EXPECT_EQ(result.Children[0].TextUtf8, kEnglish); // the file as written
    EXPECT_TRUE(result.Children[1].Is(kData, u"ExitCode"));
    EXPECT_EQ(result.Children[1].Text(), u"0"_s);
}

TEST_F(TranslateServer, ClientGetsDefinitionsByLanguageAndProgram)
{
    struct Case {
        Variant Lang;
        QString Program;
        Variant Expected; // element 0 of pDataOUT
    };
    // The second row also shows that blanks around the language and the program are ignored, and
    // that the language may come as text or as a number.
    const Case cases[] = {
        {Variant::SmallInt(2), u"kferrox"_s, Variant(QString::fromUtf8(kEnglish))}, // names ignore case
        {Variant(u" 2 "_s), u"KFerrox "_s, Variant(QString::fromUtf8(kEnglish))},
        {Variant::SmallInt(7), u"KFerrox"_s, Variant()},    // no such language
        {Variant::SmallInt(2), u"Nada"_s, Variant()},       // no such program
        {Variant::SmallInt(3), u"Roto"_s, Variant()},       // not JSON: refused
        {Variant::SmallInt(2), u"../Secreto"_s, Variant()}, // never a path
        {Variant(u"../2"_s), u"KFerrox"_s, Variant()},
    };
    // A miss is not an error in this operation: the five rows that expect Variant() still return 0
    // with an empty error text, so element 0 alone tells them from a hit.
    for (const Case &c : cases) {
        const auto [result, error, element] = Especificacion(c.Lang, c.Program);
        EXPECT_EQ(result, 0) << c.Program.toStdString();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(element, c.Expected) << c.Program.toStdString();
    }
}

TEST_F(TranslateServer, TranslatesAndListsFromTheLanguageDictionary)
{
    TAESMLClientObject client;
    client.SetURL(Url());
    Variant out;
    QString error;

    // The first element is the language and the rest are texts, answered in the same order. "
    // aceptar " is found despite its blanks and lower case; a text with no entry comes back
    // unchanged.
    EXPECT_EQ(
        client.Traducir(Variant::Array({Variant(2), Variant(u" aceptar "_s), Variant(u"Sin traducción"_s)}),
                        out, error),
        0);
    // Both programs of language 2 know "Aceptar"; the later file (Otro) wins.
    EXPECT_EQ(out, Variant::Array({Variant(u"Accept"_s), Variant(u"Sin traducción"_s)}));

    // The answer is a flat list of original and translation in turn. Naming KFerrox leaves Otro
    // out, so "Aceptar" gives "OK" here and not "Accept".
    EXPECT_EQ(client.Diccionario(Variant::Array({Variant(2), Variant(u"KFerrox"_s)}), out, error), 0);
    EXPECT_EQ(out, Variant::Array({Variant(u"Aceptar"_s), Variant(u"OK"_s), Variant(u"Cancelar"_s),
                                   Variant(u"Cancel"_s)}));

    // Unlike Especificacion, these two operations return 1 and an error text for a language that
    // is not a number or has no definitions.
    EXPECT_EQ(client.Traducir(Variant::Array({Variant(u"inglés"_s)}), out, error), 1);
    EXPECT_TRUE(error.contains(u"número del idioma"_s)) << error.toStdString();
    EXPECT_EQ(client.Diccionario(Variant::Array({Variant(9)}), out, error), 1);
    EXPECT_EQ(error, u"No hay definiciones para el idioma 9"_s);
}

TEST_F(TranslateServer, RefusesWhatIsNotItsContract)
{
    // Action and body agree on the name, so the refusal can only be about the operation being
    // unknown.
    const auto unknown = Post("\"http://tempuri.org/IKWsAesml/Borrar\"", SoapElement(kTempuri, u"Borrar"_s));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 500);
    const SoapMessage fault = ParseSoapMessage(QByteArray::fromStdString(unknown->body));
    EXPECT_TRUE(fault.IsFault());

    // Both halves are valid alone, but the body belongs to another operation than the action
    // names.
    const auto mismatch = Post("\"http://tempuri.org/IKWsAesml/Translate\"",
                               AesmlWire::EspecificationRequest({u"2"_s, u"KFerrox"_s}));
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->status, 500);

    httplib::Client http("127.0.0.1", FPort);
    const auto garbage = http.Post("/SKWsAesml.svc/soap", "<<<", "text/xml");
    ASSERT_TRUE(garbage);
    EXPECT_EQ(garbage->status, 500);

    const auto wsdl = http.Get("/SKWsAesml.svc?singleWsdl");
    ASSERT_TRUE(wsdl);
    EXPECT_EQ(wsdl->status, 200);
    // The WSDL must carry the address this server really listens on, with the port chosen at run
    // time, or clients built from it would call elsewhere.
    EXPECT_NE(wsdl->body.find(Url().toStdString()), std::string::npos);
    EXPECT_NE(wsdl->body.find("maxOccurs=\"unbounded\""), std::string::npos);
}

namespace {

// Every token of `xml` with the attributes and namespace declarations of each element sorted:
// a process writes them in its own hash order, the document is the same.
QString CanonicalXml(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    QString canonical;
    while (!reader.atEnd()) {
        reader.readNext();
        QStringList parts{reader.tokenString(), reader.qualifiedName().toString(), reader.text().toString()};
        QStringList attributes;
        for (const QXmlStreamAttribute &attribute : reader.attributes())
            attributes << attribute.qualifiedName().toString() + u'=' + attribute.value().toString();
        for (const QXmlStreamNamespaceDeclaration &declaration : reader.namespaceDeclarations())
            attributes << u"xmlns:"_s + declaration.prefix().toString() + u'=' +
                              declaration.namespaceUri().toString();
        attributes.sort();
        canonical += (parts + attributes).join(u' ') + u'\n';
    }
    return reader.hasError() ? u"not XML: "_s + reader.errorString() : canonical;
}

} // namespace

TEST_F(TranslateServer, DescriptionNamesThePortTheSystemGave)
{
    // Started with --port 0: the description clients expect, with the port it bound.
    ASSERT_NE(FPort, 0);
    httplib::Client http("127.0.0.1", FPort);
    for (const char *path : {"/SKWsAesml.svc?singleWsdl", "/SKWsAesml.svc/soap?wsdl"}) {
        const auto wsdl = http.Get(path);
        ASSERT_TRUE(wsdl) << path;
        EXPECT_EQ(CanonicalXml(QByteArray::fromStdString(wsdl->body)), CanonicalXml(SKWsAesml::Wsdl(Url())))
            << path;
        EXPECT_NE(wsdl->body.find("location=\"" + Url().toStdString() + "\""), std::string::npos) << path;
    }
}

TEST(TranslateServerDefinitions, ShippedEnglishDefinitionIsServed)
{
    test::ServerProcess server; // default --data: the definitions shipped beside the binary
    ASSERT_TRUE(server.StartOnFreePort(u"kferrox-translate"_s, {})) << server.Output().toStdString();
    TAESMLClientObject client;
    client.SetURL(u"http://127.0.0.1:%1/SKWsAesml.svc/soap"_s.arg(server.Port()));
    Variant out;
    QString error;
    ASSERT_EQ(
        client.Especificacion(Variant::Array({Variant::SmallInt(2), Variant(u"KFerrox"_s)}), out, error), 0);
    const QJsonDocument definition = QJsonDocument::fromJson(out[0].ToString().toUtf8());
    ASSERT_TRUE(definition.isObject());
    EXPECT_TRUE(definition.object().contains(u"texto"_s));
    EXPECT_TRUE(definition.object().contains(u"campo"_s));
}
