/*
 * Builds the element tree of an outgoing message. One kind of content is in force at a time: the
 * content setters and AddChild clear what another kind left behind and switch FContent, while
 * attributes and the xsi:type are stored apart and survive the switch. Setters return the element
 * itself for chaining, but AddChild returns the new child.
 */
#include "soap/SoapElement.h"

namespace kferrox {

SoapElement::SoapElement(QString ns, QString name) : FNamespace(std::move(ns)), FName(std::move(name)) {}

SoapElement SoapElement::WithText(QString ns, QString name, QString text)
{
    SoapElement element(std::move(ns), std::move(name));
    element.SetText(std::move(text));
    return element;
}

SoapElement SoapElement::WithBytes(QString ns, QString name, QByteArray bytes)
{
    SoapElement element(std::move(ns), std::move(name));
    element.SetBytes(std::move(bytes));
    return element;
}

SoapElement SoapElement::WithNil(QString ns, QString name)
{
    SoapElement element(std::move(ns), std::move(name));
    element.SetNil();
    return element;
}

SoapElement &SoapElement::SetText(QString text)
{
    FChildren.clear();
    FBytes.clear();
    FText = std::move(text);
    FContent = Content::Text;
    return *this;
}

SoapElement &SoapElement::SetBytes(QByteArray bytes)
{
    FChildren.clear();
    FText.clear();
    FBytes = std::move(bytes);
    FContent = Content::Bytes;
    return *this;
}

SoapElement &SoapElement::SetNil()
{
    FChildren.clear();
    FText.clear();
    FBytes.clear();
    FContent = Content::Nil;
    return *this;
}

SoapElement &SoapElement::SetAttribute(QString ns, QString name, QString value)
{
    // Namespace and name together identify an attribute; a second one with the same pair would
    // make the XML ill-formed, so its value is replaced.
    for (SoapAttribute &attribute : FAttributes) {
        if (attribute.Namespace == ns && attribute.Name == name) {
            attribute.Value = std::move(value);
            return *this;
        }
    }
    FAttributes.append({std::move(ns), std::move(name), std::move(value)});
    return *this;
}

SoapElement &SoapElement::SetXsiType(QString typeNs, QString typeName)
{
    // Kept as namespace and name because the prefix is chosen when the element is written; an
    // empty name means no xsi:type.
    FXsiTypeNs = std::move(typeNs);
    FXsiTypeName = std::move(typeName);
    return *this;
}

SoapElement &SoapElement::AddChild(SoapElement child)
{
    // The first child drops earlier text, bytes or nil; later children are simply added.
    if (FContent != Content::Children) {
        FText.clear();
        FBytes.clear();
        FContent = Content::Children;
    }
    FChildren.append(std::move(child));
    // The reference points into FChildren, and the next AddChild on this element may move the
    // list, so finish filling the child first.
    return FChildren.last();
}

} // namespace kferrox
