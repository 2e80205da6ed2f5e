#include "soap/ServiceDescription.h"
#include "soap/SoapErrors.h"
#include "soap/SoapNamespaces.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

SoapServiceDescription Sample()
{
    const QString xsd = SoapNs::Xsd.toString();
    SoapServiceDescription service{u"SSample"_s,
                                   u"BasicHttpBinding_ISample"_s,
                                   u"ISample"_s,
                                   u"urn:svc"_s,
                                   u"urn:svc/ISample/%operationName%"_s,
                                   {},
                                   {},
                                   {}};
    // CODE is the one member here given a sixth value, and the one element the WSDL test expects
    // with maxOccurs set to unbounded.
    service.Types.append({u"urn:data"_s, u"T_OUT"_s, {{u"CODE"_s, {xsd, u"int"_s}, false, true, {}, true}}});
    SoapOperationDescription op;
    op.Name = u"Put"_s;
    op.Parameters = {{u"Data"_s, {xsd, u"base64Binary"_s}, true, true, {}}};
    op.Results = {{u"PutResult"_s, {u"urn:data"_s, u"T_OUT"_s}, true, true, {}}};
    op.Headers = {{u"EMPRESA"_s, {xsd, u"int"_s}, false, true, {}},
                  {u"GUID"_s, {xsd, u"string"_s}, false, true, {}}};
    service.Operations.append(op);
    return service;
}

TEST(ServiceDescription, ActionsAndRegistry)
{
    const SoapServiceDescription service = Sample();
    EXPECT_EQ(service.SoapAction(u"Put"_s), u"urn:svc/ISample/Put"_s);
    EXPECT_EQ(service.FindOperation(u"Put"_s)->ResponseElement(), u"PutResponse"_s);
    EXPECT_EQ(service.FindOperation(u"Nope"_s), nullptr);
    EXPECT_THROW(SoapRegistry::Find(u"IUnknownSample"_s), ESOAPMessageError);
    // Registering the same contract twice must not add its operation again. The registry is
    // reached through static calls, so the entry outlives this test; the unknown name above must
    // stay unregistered.
    SoapRegistry::Register(service);
    SoapRegistry::Register(service);
    EXPECT_EQ(SoapRegistry::Find(u"ISample"_s).Operations.size(), 1);
}

TEST(ServiceDescription, WsdlDeclaresSchemasHeadersAndAddress)
{
    const QByteArray wsdl = WriteWsdl(Sample(), u"http://127.0.0.1:1/svc"_s);
    QXmlStreamReader xml(wsdl);
    QStringList schemas, headerParts, repeated;
    QString action, location;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Reads from the element the parser stands on, so it is valid until the next readNext. A
        // missing attribute gives an empty string.
        const auto attribute = [&](const char16_t *name) {
            return xml.attributes().value(QString::fromUtf16(name)).toString();
        };
        if (xml.namespaceUri() == SoapNs::Xsd && xml.name() == u"schema")
            schemas.append(attribute(u"targetNamespace"));
        if (xml.namespaceUri() == SoapNs::Xsd && xml.name() == u"element" &&
            attribute(u"maxOccurs") == u"unbounded")
            repeated.append(attribute(u"name"));
        if (xml.namespaceUri() == SoapNs::WsdlSoap && xml.name() == u"header")
            headerParts.append(attribute(u"part"));
        // WSDL has its own operation element, so the namespace check is what picks the SOAP
        // binding's one with the soapAction.
        if (xml.namespaceUri() == SoapNs::WsdlSoap && xml.name() == u"operation")
            action = attribute(u"soapAction");
        if (xml.namespaceUri() == SoapNs::WsdlSoap && xml.name() == u"address")
            location = attribute(u"location");
    }
    // atEnd() is also true after a parse error, so the loop may have stopped early; this comes
    // before the collected values are compared.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(schemas, (QStringList{u"urn:data"_s, u"urn:svc"_s}));
    EXPECT_EQ(headerParts, (QStringList{u"EMPRESA"_s, u"GUID"_s}));
    EXPECT_EQ(repeated, QStringList{u"CODE"_s});
    EXPECT_EQ(action, u"urn:svc/ISample/Put"_s);
    EXPECT_EQ(location, u"http://127.0.0.1:1/svc"_s);
}

TEST(ServiceDescription, SchemaImportsComeInNameOrderInEveryProcess)
{
    // The imports are gathered in a set, whose order changes with the process's hash seed: a
    // description that differs from one run of a server to the next is not the same wire.
    SoapServiceDescription service = Sample();
    QStringList foreign;
    SoapComplexTypeDescription wide{u"urn:data"_s, u"T_WIDE"_s, {}};
    for (const char16_t *ns : {u"urn:f", u"urn:b", u"urn:e", u"urn:a", u"urn:d", u"urn:c", u"urn:g"}) {
        foreign.append(QString::fromUtf16(ns));
        wide.Fields.append({u"F"_s + QString::fromUtf16(ns).right(1), {foreign.last(), u"T"_s}, false, true, {}});
    }
    service.Types.append(wide);
    QXmlStreamReader xml(WriteWsdl(service, u"http://127.0.0.1:1/svc"_s));
    QStringList imports; // of the schema of urn:data
    QString schema;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.namespaceUri() != SoapNs::Xsd)
            continue;
        if (xml.name() == u"schema")
            schema = xml.attributes().value(u"targetNamespace"_s).toString();
        else if (xml.name() == u"import" && schema == u"urn:data"_s)
            imports.append(xml.attributes().value(u"namespace"_s).toString());
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    foreign.sort();
    EXPECT_EQ(imports, foreign);
}

} // namespace
} // namespace kferrox
