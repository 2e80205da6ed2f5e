#include "soap/ServiceDescription.h"

#include "soap/SoapNamespaces.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

class WsdlWriter {
public:
    WsdlWriter(const SoapServiceDescription &service, const QString &address)
        : FService(service), FAddress(address), FXml(&FOut)
    {
        // The two fixed prefixes go in before any others, so Prefix finds them instead of
        // numbering those namespaces. Tns and the literal xsd:string rely on exactly these names.
        FPrefixes.insert(SoapNs::Xsd.toString(), u"xsd"_s);
        FPrefixes.insert(service.Namespace, u"tns"_s);
        // Every namespace a type reference can use has to be known before Write declares the
        // prefixes. One first met later, inside QName, would get a prefix that the root does not
        // declare.
        for (const SoapComplexTypeDescription &type : service.Types)
            Prefix(type.Namespace);
        for (const SoapEnumDescription &type : service.Enums)
            Prefix(type.Namespace);
    }

    QByteArray Write()
    {
        FXml.setAutoFormatting(true);
        FXml.setAutoFormattingIndent(1);
        FXml.writeStartDocument();
        // Declared before the root so the root itself takes the wsdl prefix.
        FXml.writeNamespace(SoapNs::Wsdl.toString(), u"wsdl"_s);
        FXml.writeNamespace(SoapNs::WsdlSoap.toString(), u"soap"_s);
        // Types in other namespaces are referred to from many places, so their prefixes are
        // declared once here, on the root, rather than where they are first used.
        for (auto it = FPrefixes.cbegin(); it != FPrefixes.cend(); ++it)
            FXml.writeNamespace(it.key(), it.value());
        FXml.writeStartElement(SoapNs::Wsdl.toString(), u"definitions"_s);
        FXml.writeAttribute(u"name"_s, FService.ServiceName);
        FXml.writeAttribute(u"targetNamespace"_s, FService.Namespace);
        WriteTypes();
        WriteMessages();
        WritePortType();
        WriteBinding();
        WriteService();
        FXml.writeEndElement();
        FXml.writeEndDocument();
        return FOut;
    }

private:
    // Returns the prefix a namespace already has, or allots the next one and remembers it, so that
    // one namespace keeps one prefix throughout the document.
    QString Prefix(const QString &ns)
    {
        auto it = FPrefixes.constFind(ns);
        if (it != FPrefixes.constEnd())
            return it.value();
        // The size is read before the insertion: with xsd and tns in the map, the first further
        // namespace becomes q2 and the next q3. Entries are not removed, so no number comes up
        // twice.
        const QString prefix = u"q%1"_s.arg(FPrefixes.size());
        FPrefixes.insert(ns, prefix);
        return prefix;
    }
    // For names inside attribute values. The XML writer resolves prefixes for elements only and
    // passes these values through as text, so the prefix must be one declared on the root.
    QString QName(const SoapTypeRef &type) { return Prefix(type.Namespace) + u':' + type.Name; }
    // For names declared in the service's own namespace, which is also the target namespace of the
    // definitions element.
    QString Tns(const QString &name) const { return u"tns:"_s + name; }

    // Opens a schema element and leaves it open: attributes must follow before any child, and the
    // caller owes one writeEndElement.
    void Xsd(const QString &name) { FXml.writeStartElement(SoapNs::Xsd.toString(), name); }

    // An occurrence attribute that is left out means 1 in XML Schema, so a field with no flags
    // occurs exactly once. Optional and Repeated together give zero to unbounded. Nillable is
    // separate: it lets an element that is present be marked as nil.
    void WriteField(const SoapFieldDescription &field)
    {
        Xsd(u"element"_s);
        if (field.Optional)
            FXml.writeAttribute(u"minOccurs"_s, u"0"_s);
        if (field.Repeated)
            FXml.writeAttribute(u"maxOccurs"_s, u"unbounded"_s);
        FXml.writeAttribute(u"name"_s, field.Name);
        if (field.Nillable)
            FXml.writeAttribute(u"nillable"_s, u"true"_s);
        FXml.writeAttribute(u"type"_s, QName(field.Type));
        FXml.writeEndElement();
    }

    // Writes an unnamed type into the element the caller has just opened. An empty list still
    // gives an empty sequence, so an operation without parameters keeps its wrapper element. The
    // two closing calls end the sequence, then the complexType.
    void WriteSequence(const QList<SoapFieldDescription> &fields)
    {
        Xsd(u"complexType"_s);
        Xsd(u"sequence"_s);
        for (const SoapFieldDescription &field : fields)
            WriteField(field);
        FXml.writeEndElement();
        FXml.writeEndElement();
    }

    void StartSchema(const QString &ns, const QSet<QString> &imports)
    {
        Xsd(u"schema"_s);
        FXml.writeAttribute(u"elementFormDefault"_s, u"qualified"_s);
        FXml.writeAttribute(u"targetNamespace"_s, ns);
        // In name order: a set's order differs from one process to the next, the description must not.
        QStringList ordered = imports.values();
        ordered.sort();
        for (const QString &import : std::as_const(ordered)) {
            Xsd(u"import"_s);
            FXml.writeAttribute(u"namespace"_s, import);
            FXml.writeEndElement();
        }
    }

    // The namespaces a schema must import for these fields. Its own needs no import, and the
    // built-in xsd types are left out too; the set folds fields that share a namespace.
    QSet<QString> ForeignNamespaces(const QList<SoapFieldDescription> &fields, const QString &own) const
    {
        QSet<QString> result;
        for (const SoapFieldDescription &field : fields) {
            if (field.Type.Namespace != own && field.Type.Namespace != SoapNs::Xsd)
                result.insert(field.Type.Namespace);
        }
        return result;
    }

    // Writes one schema per namespace, as a schema can declare names for a single target namespace
    // only.
    void WriteTypes()
    {
        FXml.writeStartElement(SoapNs::Wsdl.toString(), u"types"_s);
        QMap<QString, bool> namespaces; // every namespace that holds types, the service's first
        // Inserted even if no type lives there, because the operation elements need this schema.
        // The map serves as a set: the values are not read, and repeated namespaces fold into one
        // key.
        namespaces.insert(FService.Namespace, true);
        for (const SoapComplexTypeDescription &type : FService.Types)
            namespaces.insert(type.Namespace, true);
        for (const SoapEnumDescription &type : FService.Enums)
            namespaces.insert(type.Namespace, true);

        for (auto ns = namespaces.cbegin(); ns != namespaces.cend(); ++ns) {
            // Only what this schema itself refers to. If an operation in namespace A takes a type
            // from B whose fields are all xsd types, A imports B and B imports nothing.
            QSet<QString> imports;
            for (const SoapComplexTypeDescription &type : FService.Types) {
                if (type.Namespace == ns.key())
                    imports.unite(ForeignNamespaces(type.Fields, ns.key()));
            }
            // The operation and header elements go into the service's schema, so the types they
            // use count towards its imports as well.
            if (ns.key() == FService.Namespace) {
                for (const SoapOperationDescription &op : FService.Operations) {
                    imports.unite(ForeignNamespaces(op.Parameters, ns.key()));
                    imports.unite(ForeignNamespaces(op.Results, ns.key()));
                    imports.unite(ForeignNamespaces(op.Headers, ns.key()));
                }
            }
            StartSchema(ns.key(), imports);
            if (ns.key() == FService.Namespace)
                WriteOperationElements();
            for (const SoapComplexTypeDescription &type : FService.Types) {
                if (type.Namespace != ns.key())
                    continue;
                Xsd(u"complexType"_s);
                FXml.writeAttribute(u"name"_s, type.Name);
                Xsd(u"sequence"_s);
                for (const SoapFieldDescription &field : type.Fields)
                    WriteField(field);
                FXml.writeEndElement();
                FXml.writeEndElement();
                // A global element with the type's own name lets the type stand as a message
                // element by itself. Types and elements have separate name spaces in XML Schema,
                // so the two do not clash.
                Xsd(u"element"_s);
                FXml.writeAttribute(u"name"_s, type.Name);
                FXml.writeAttribute(u"nillable"_s, u"true"_s);
                FXml.writeAttribute(u"type"_s, QName({type.Namespace, type.Name}));
                FXml.writeEndElement();
            }
            for (const SoapEnumDescription &type : FService.Enums) {
                if (type.Namespace != ns.key())
                    continue;
                Xsd(u"simpleType"_s);
                FXml.writeAttribute(u"name"_s, type.Name);
                Xsd(u"restriction"_s);
                // The prefix is written out by hand and holds only because the constructor fixes
                // it.
                FXml.writeAttribute(u"base"_s, u"xsd:string"_s);
                for (const QString &value : type.Values) {
                    Xsd(u"enumeration"_s);
                    FXml.writeAttribute(u"value"_s, value);
                    FXml.writeEndElement();
                }
                FXml.writeEndElement();
                FXml.writeEndElement();
                Xsd(u"element"_s);
                FXml.writeAttribute(u"name"_s, type.Name);
                FXml.writeAttribute(u"nillable"_s, u"true"_s);
                FXml.writeAttribute(u"type"_s, QName({type.Namespace, type.Name}));
                FXml.writeEndElement();
            }
            FXml.writeEndElement();
        }
        FXml.writeEndElement();
    }

    // Message-style operations get no wrapper elements here, yet WriteMessages still refers to
    // their request and response elements under tns. Those must therefore come from the global
    // elements that WriteTypes adds for types in the service's namespace. Header blocks are
    // written for both styles.
    void WriteOperationElements()
    {
        QSet<QString> headersWritten;
        for (const SoapOperationDescription &op : FService.Operations) {
            if (!op.IsMessageStyle()) {
                Xsd(u"element"_s);
                FXml.writeAttribute(u"name"_s, op.RequestElement());
                WriteSequence(op.Parameters);
                FXml.writeEndElement();
                Xsd(u"element"_s);
                FXml.writeAttribute(u"name"_s, op.ResponseElement());
                WriteSequence(op.Results);
                FXml.writeEndElement();
            }
            // Header blocks are global elements, shared by every operation that sends them.
            for (const SoapFieldDescription &block : op.Headers) {
                // A global element may be declared once per schema. The first block with a name
                // decides its type, so operations that share a header name must agree on the type.
                if (headersWritten.contains(block.Name))
                    continue;
                headersWritten.insert(block.Name);
                Xsd(u"element"_s);
                FXml.writeAttribute(u"name"_s, block.Name);
                FXml.writeAttribute(u"type"_s, QName(block.Type));
                FXml.writeEndElement();
            }
        }
    }

    // Message names are built here for the declaration and for each reference, so they cannot
    // drift apart. Interface IStore with operation Get gives IStore_Get_InputMessage.
    QString InputMessage(const SoapOperationDescription &op) const
    {
        return FService.InterfaceName + u'_' + op.Name + u"_InputMessage"_s;
    }
    QString OutputMessage(const SoapOperationDescription &op) const
    {
        return FService.InterfaceName + u'_' + op.Name + u"_OutputMessage"_s;
    }
    // Declared only for operations with header blocks; WriteBinding uses the name only while
    // looping over such blocks, so no reference is left dangling.
    QString HeaderMessage(const SoapOperationDescription &op) const
    {
        return FService.InterfaceName + u'_' + op.Name + u"_Headers"_s;
    }

    void WriteMessage(const QString &name, const QString &part, const QString &element)
    {
        FXml.writeStartElement(SoapNs::Wsdl.toString(), u"message"_s);
        FXml.writeAttribute(u"name"_s, name);
        FXml.writeStartElement(SoapNs::Wsdl.toString(), u"part"_s);
        FXml.writeAttribute(u"name"_s, part);
        FXml.writeAttribute(u"element"_s, Tns(element));
        FXml.writeEndElement();
        FXml.writeEndElement();
    }

    void WriteMessages()
    {
        for (const SoapOperationDescription &op : FService.Operations) {
            WriteMessage(InputMessage(op), u"parameters"_s, op.RequestElement());
            WriteMessage(OutputMessage(op), u"parameters"_s, op.ResponseElement());
            if (op.Headers.isEmpty())
                continue;
            // Headers get a message of their own with one part per block, because the binding
            // picks each header by message and part name. Keeping them out of the input message
            // leaves that with just the body part.
            FXml.writeStartElement(SoapNs::Wsdl.toString(), u"message"_s);
            FXml.writeAttribute(u"name"_s, HeaderMessage(op));
            for (const SoapFieldDescription &block : op.Headers) {
                FXml.writeStartElement(SoapNs::Wsdl.toString(), u"part"_s);
                FXml.writeAttribute(u"name"_s, block.Name);
                FXml.writeAttribute(u"element"_s, Tns(block.Name));
                FXml.writeEndElement();
            }
            FXml.writeEndElement();
        }
    }

    void WritePortType()
    {
        FXml.writeStartElement(SoapNs::Wsdl.toString(), u"portType"_s);
        FXml.writeAttribute(u"name"_s, FService.InterfaceName);
        for (const SoapOperationDescription &op : FService.Operations) {
            FXml.writeStartElement(SoapNs::Wsdl.toString(), u"operation"_s);
            FXml.writeAttribute(u"name"_s, op.Name);
            FXml.writeStartElement(SoapNs::Wsdl.toString(), u"input"_s);
            FXml.writeAttribute(u"message"_s, Tns(InputMessage(op)));
            FXml.writeEndElement();
            FXml.writeStartElement(SoapNs::Wsdl.toString(), u"output"_s);
            FXml.writeAttribute(u"message"_s, Tns(OutputMessage(op)));
            FXml.writeEndElement();
            FXml.writeEndElement();
        }
        FXml.writeEndElement();
    }

    // No parts are listed, which in WSDL means the whole message is the body. That fits because
    // header blocks stand in a separate message.
    void SoapBody()
    {
        FXml.writeStartElement(SoapNs::WsdlSoap.toString(), u"body"_s);
        FXml.writeAttribute(u"use"_s, u"literal"_s);
        FXml.writeEndElement();
    }

    // The binding takes the port's name, and WriteService refers to it by that name. Operations
    // appear under the same names as in the port type, which is how the two are matched.
    void WriteBinding()
    {
        FXml.writeStartElement(SoapNs::Wsdl.toString(), u"binding"_s);
        FXml.writeAttribute(u"name"_s, FService.PortName);
        FXml.writeAttribute(u"type"_s, Tns(FService.InterfaceName));
        FXml.writeStartElement(SoapNs::WsdlSoap.toString(), u"binding"_s);
        FXml.writeAttribute(u"transport"_s, u"http://schemas.xmlsoap.org/soap/http"_s);
        FXml.writeEndElement();
        for (const SoapOperationDescription &op : FService.Operations) {
            FXml.writeStartElement(SoapNs::Wsdl.toString(), u"operation"_s);
            FXml.writeAttribute(u"name"_s, op.Name);
            FXml.writeStartElement(SoapNs::WsdlSoap.toString(), u"operation"_s);
            FXml.writeAttribute(u"soapAction"_s, FService.SoapAction(op.Name));
            FXml.writeAttribute(u"style"_s, u"document"_s);
            FXml.writeEndElement();
            FXml.writeStartElement(SoapNs::Wsdl.toString(), u"input"_s);
            // Header blocks are bound to the request only; the output below has just a body.
            for (const SoapFieldDescription &block : op.Headers) {
                FXml.writeStartElement(SoapNs::WsdlSoap.toString(), u"header"_s);
                FXml.writeAttribute(u"message"_s, Tns(HeaderMessage(op)));
                FXml.writeAttribute(u"part"_s, block.Name);
                FXml.writeAttribute(u"use"_s, u"literal"_s);
                FXml.writeEndElement();
            }
            SoapBody();
            FXml.writeEndElement();
            FXml.writeStartElement(SoapNs::Wsdl.toString(), u"output"_s);
            SoapBody();
            FXml.writeEndElement();
            FXml.writeEndElement();
        }
        FXml.writeEndElement();
    }

    // Port and binding share one name, which WSDL allows as they are different kinds of
    // definition. The address is written as the caller gave it.
    void WriteService()
    {
        FXml.writeStartElement(SoapNs::Wsdl.toString(), u"service"_s);
        FXml.writeAttribute(u"name"_s, FService.ServiceName);
        FXml.writeStartElement(SoapNs::Wsdl.toString(), u"port"_s);
        FXml.writeAttribute(u"name"_s, FService.PortName);
        FXml.writeAttribute(u"binding"_s, Tns(FService.PortName));
        FXml.writeStartElement(SoapNs::WsdlSoap.toString(), u"address"_s);
        FXml.writeAttribute(u"location"_s, FAddress);
        FXml.writeEndElement();
        FXml.writeEndElement();
        FXml.writeEndElement();
    }

    const SoapServiceDescription &FService;
    QString FAddress;
    // Must stay declared before FXml: members are constructed in this order, and the XML writer is
    // given this buffer's address.
    QByteArray FOut;
    QXmlStreamWriter FXml;
    QMap<QString, QString> FPrefixes; // namespace -> prefix
};

} // namespace

// The temporary writer lives until the return value has been made, and the bytes are returned by
// value, so the result depends on neither the writer nor the description.
QByteArray WriteWsdl(const SoapServiceDescription &description, const QString &address)
{
    return WsdlWriter(description, address).Write();
}

} // namespace kferrox
