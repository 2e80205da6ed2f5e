#pragma once
// The description of a document/literal SOAP service: its binding, the types its messages
// carry, its operations and the header blocks each takes. Clients register it once per
// service (idempotent); the reference services write their WSDL from the same description.

#include <QList>
#include <QString>
#include <QStringList>

namespace kferrox {

struct SoapTypeRef {
    QString Namespace; // SoapNs::Xsd for simple types
    QString Name;      // "int", "long", "string", "base64Binary", "unsignedInt", or a record type
};

struct SoapFieldDescription {
    QString Name;
    SoapTypeRef Type;
    bool Nillable = false;
    bool Optional = true;  // minOccurs="0"
    QString Namespace;     // of the element; empty: the namespace of the type that holds it
    bool Repeated = false; // maxOccurs="unbounded" (array items such as ArrayOfanyType's anyType)
};

struct SoapComplexTypeDescription {
    QString Namespace;
    QString Name;
    QList<SoapFieldDescription> Fields; // in wire order
};

struct SoapEnumDescription {
    QString Namespace;
    QString Name;
    QStringList Values; // in ordinal order
};

struct SoapOperationDescription {
    QString Name; // wire name; the SOAPAction is built from it
    // Wrapped operations: the request element is Name, the response element Name + "Response",
    // and these are their children.
    QList<SoapFieldDescription> Parameters;
    QList<SoapFieldDescription> Results;
    // Message-style operations: request and response bodies are this type's element
    // (its name, in the service namespace). Empty for wrapped operations.
    QString MessageType;
    // Header blocks the request carries, in order (elements of the service namespace).
    QList<SoapFieldDescription> Headers;

    bool IsMessageStyle() const { return !MessageType.isEmpty(); }
    QString RequestElement() const { return IsMessageStyle() ? MessageType : Name; }
    QString ResponseElement() const { return IsMessageStyle() ? MessageType : Name + u"Response"; }
};

struct SoapServiceDescription {
    QString ServiceName;   // "SMTOMServiceManager"
    QString PortName;      // "BasicHttpBinding_IMTOMServiceManager"
    QString InterfaceName; // "IMTOMServiceManager"
    QString Namespace;     // the service namespace
    QString ActionPattern; // with "%operationName%" as the placeholder
    QList<SoapComplexTypeDescription> Types;
    QList<SoapEnumDescription> Enums;
    QList<SoapOperationDescription> Operations;

    QString SoapAction(const QString &operationName) const;
    const SoapOperationDescription *FindOperation(const QString &name) const;
    const SoapComplexTypeDescription *FindType(const QString &ns, const QString &name) const;
};

// Services known to the SOAP layer, by interface name. Registering again replaces the entry
// with an equal one; safe from several threads.
class SoapRegistry {
public:
    static void Register(const SoapServiceDescription &description);
    // The registered description; raises ESOAPMessageError for an unknown interface.
    static SoapServiceDescription Find(const QString &interfaceName);
    static bool IsRegistered(const QString &interfaceName);
};

// A single-file WSDL 1.1 (types inline, one schema per namespace) of the service at
// `address`, usable by generic SOAP clients.
QByteArray WriteWsdl(const SoapServiceDescription &description, const QString &address);

} // namespace kferrox
