/*
 * Looks up and converts what the reader left in a parsed element. Lookups scan the attribute or
 * child list in document order, stop at the first match and report a miss through the return
 * value. Conversions work from TextUtf8 and raise an error naming the element when its text does
 * not fit.
 */
#include "soap/SoapNode.h"

#include "soap/Base64Stream.h"
#include "soap/SoapErrors.h"
#include "soap/SoapNamespaces.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace kferrox {

bool SoapNode::IsNil() const
{
    // An absent attribute reads as "", which matches neither value, so it counts as not nil.
    const QString value = AttributeValue(SoapNs::Xsi, u"nil").trimmed();
    return value == u"true" || value == u"1";
}

bool SoapNode::HasAttribute(QStringView ns, QStringView name) const
{
    for (const Attribute &attribute : Attributes) {
        if (attribute.Namespace == ns && attribute.Name == name)
            return true;
    }
    return false;
}

QString SoapNode::AttributeValue(QStringView ns, QStringView name) const
{
    for (const Attribute &attribute : Attributes) {
        if (attribute.Namespace == ns && attribute.Name == name)
            return attribute.Value;
    }
    return {};
}

// The pointer refers into Children, so it must not be used after that list changes.
const SoapNode *SoapNode::Child(QStringView ns, QStringView name) const
{
    for (const SoapNode &child : Children) {
        if (child.Is(ns, name))
            return &child;
    }
    return nullptr;
}

const SoapNode *SoapNode::ChildAnyNamespace(QStringView name) const
{
    for (const SoapNode &child : Children) {
        if (child.Name == name)
            return &child;
    }
    return nullptr;
}

QString SoapNode::ChildText(QStringView ns, QStringView name) const
{
    const SoapNode *child = Child(ns, name);
    return child ? child->Text() : QString();
}

QByteArray SoapNode::Base64Bytes() const
{
    QByteArray bytes;
    // Four base64 characters carry three bytes: 4000 characters reserve 3000.
    bytes.reserve(TextUtf8.size() / 4 * 3);
    Base64Decoder decoder([&bytes](QByteArrayView piece) { bytes.append(piece); });
    try {
        decoder.Feed(TextUtf8);
        decoder.Finish();
    } catch (const ESOAPMessageError &error) {
        // Raised again to put the element's name in front of the decoder's message.
        throw ESOAPMessageError(u"<%1>: %2"_s.arg(Name, error.Message()));
    }
    return bytes;
}

namespace {
[[noreturn]] void ThrowNotNumber(const SoapNode &node, const char16_t *kind)
{
    // Quotes at most 40 characters, so a long text does not swamp the message.
    throw ESOAPMessageError(u"El elemento <%1> debía contener %2 y contiene \"%3\""_s.arg(
        node.Name, QString::fromUtf16(kind), node.Text().left(40)));
}
} // namespace

qint64 SoapNode::ToInt64() const
{
    bool ok = false;
    // Empty text and out-of-range values also clear ok, so neither passes as 0.
    const qint64 value = Text().trimmed().toLongLong(&ok);
    if (!ok)
        ThrowNotNumber(*this, u"un número entero");
    return value;
}

int SoapNode::ToInt() const
{
    bool ok = false;
    const int value = Text().trimmed().toInt(&ok);
    if (!ok)
        ThrowNotNumber(*this, u"un número entero de 32 bits");
    return value;
}

quint32 SoapNode::ToUInt() const
{
    bool ok = false;
    const uint value = Text().trimmed().toUInt(&ok);
    if (!ok)
        ThrowNotNumber(*this, u"un número entero sin signo de 32 bits");
    return value;
}

} // namespace kferrox
