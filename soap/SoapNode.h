#pragma once
// An element of a received SOAP message, namespaces resolved. Character data is kept as
// the UTF-8 bytes received, so a large base64 text is held once.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace kferrox {

class SoapNode {
public:
    QString Namespace;
    QString Name;
    QList<SoapNode> Children;
    QByteArray TextUtf8; // character data directly inside the element, entities resolved
    // Attributes with their namespaces resolved (namespace declarations are not kept).
    struct Attribute {
        QString Namespace;
        QString Name;
        QString Value;
    };
    QList<Attribute> Attributes;
    // xsi:type resolved against the namespaces in scope; empty when absent.
    QString XsiTypeNamespace;
    QString XsiTypeName;
    // The element's text went to a sink while parsing and is not held here.
    bool Streamed = false;

    bool Is(QStringView ns, QStringView name) const { return Namespace == ns && Name == name; }
    QString Text() const { return QString::fromUtf8(TextUtf8); }
    bool IsNil() const; // xsi:nil="true" or "1"
    bool HasAttribute(QStringView ns, QStringView name) const;
    QString AttributeValue(QStringView ns, QStringView name) const;

    // First child with this namespace and name, or nullptr.
    const SoapNode *Child(QStringView ns, QStringView name) const;
    // First child with this name in any namespace, or nullptr (for peers that are loose
    // with namespaces on elements whose meaning is plain).
    const SoapNode *ChildAnyNamespace(QStringView name) const;
    // Child elements only ("" when the element has none).
    QString ChildText(QStringView ns, QStringView name) const;

    // Text decoded as base64 (whitespace ignored); raises ESOAPMessageError when it is not.
    QByteArray Base64Bytes() const;
    // Text as a 32-bit / 64-bit integer; raises ESOAPMessageError naming the element.
    int ToInt() const;
    qint64 ToInt64() const;
    quint32 ToUInt() const;
};

} // namespace kferrox
