#pragma once
// An element of an outgoing SOAP message: namespace, name, attributes and either text,
// bytes (written as base64), nil, or child elements. Bytes are held implicitly shared and
// encoded only while the message is streamed out, so a large payload is never copied.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kferrox {

struct SoapAttribute {
    QString Namespace; // empty: an unqualified attribute
    QString Name;
    QString Value;
};

class SoapElement {
public:
    SoapElement() = default;
    SoapElement(QString ns, QString name);

    static SoapElement WithText(QString ns, QString name, QString text);
    static SoapElement WithBytes(QString ns, QString name, QByteArray bytes);
    static SoapElement WithNil(QString ns, QString name); // xsi:nil="true"

    const QString &Namespace() const { return FNamespace; }
    const QString &Name() const { return FName; }

    enum class Content { Empty, Text, Bytes, Nil, Children };
    Content ContentKind() const { return FContent; }
    const QString &Text() const { return FText; }
    const QByteArray &Bytes() const { return FBytes; }
    const QList<SoapAttribute> &Attributes() const { return FAttributes; }
    const QList<SoapElement> &Children() const { return FChildren; }

    // Each setter replaces the content set before (text, bytes, nil or children).
    SoapElement &SetText(QString text);
    SoapElement &SetBytes(QByteArray bytes);
    SoapElement &SetNil();
    SoapElement &SetAttribute(QString ns, QString name, QString value);
    // xsi:type="<prefix>:typeName", declaring the prefix of typeNs on the element as needed.
    SoapElement &SetXsiType(QString typeNs, QString typeName);
    // Appends a child and returns it, to be filled in place.
    SoapElement &AddChild(SoapElement child);
    SoapElement &AddChild(QString ns, QString name)
    {
        return AddChild(SoapElement(std::move(ns), std::move(name)));
    }
    SoapElement &AddText(QString ns, QString name, QString text)
    {
        return AddChild(WithText(std::move(ns), std::move(name), std::move(text)));
    }

    // The declared xsi:type, if any (type namespace and name).
    const QString &XsiTypeNamespace() const { return FXsiTypeNs; }
    const QString &XsiTypeName() const { return FXsiTypeName; }

private:
    QString FNamespace;
    QString FName;
    Content FContent = Content::Empty;
    QString FText;
    QByteArray FBytes;
    QString FXsiTypeNs;
    QString FXsiTypeName;
    QList<SoapAttribute> FAttributes;
    QList<SoapElement> FChildren;
};

} // namespace kferrox
