/*
 * Turns header blocks and body elements into the bytes of a SOAP message. ToSource runs a new
 * EnvelopeWriter, which walks the elements depth first, gathers markup in FOut and cuts it into a
 * SoapByteSource wherever a byte payload comes; ToXml reads that source to its end. An element's
 * namespace is written as the default xmlns when it differs from the one in force, while soap, xsd
 * and xsi are prefixes declared once on the root. Characters XML cannot hold raise an error in
 * text and attribute values, but are replaced in a fault's string and detail.
 */
#include "soap/SoapEnvelope.h"

#include "soap/SoapErrors.h"
#include "soap/SoapNamespaces.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

// The character range of XML 1.0: tab, line feed and carriage return are the only control
// characters below U+0020, and surrogates, U+FFFE and U+FFFF are excluded.
bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// A fault's texts often quote the request that caused it; a character XML cannot carry becomes
// U+FFFD there, so the fault itself can always be written.
QString XmlSafe(const QString &text)
{
    // Works on whole code points, so a character outside the basic plane is tested once and not as
    // two surrogates.
    const QList<uint> chars = text.toUcs4();
    if (std::all_of(chars.begin(), chars.end(), [](uint c) { return IsXmlChar(c); }))
        return text;
    QString safe;
    for (const uint c : chars) {
        const char32_t ch = IsXmlChar(c) ? char32_t(c) : char32_t(0xFFFD);
        safe += QString::fromUcs4(&ch, 1);
    }
    return safe;
}

// Escapes text for element content or (inAttribute) a double-quoted attribute value.
void AppendEscaped(QByteArray &out, const QString &text, bool inAttribute, const QString &owner)
{
    // Escaping can go byte by byte, because the bytes of a multi-byte UTF-8 character are 0x80 or
    // above and cannot match the ASCII cases below.
    const QByteArray utf8 = text.toUtf8();
    // Characters XML cannot carry at all: refuse rather than write a broken message.
    for (const char32_t c : text.toUcs4()) {
        if (!IsXmlChar(c))
            throw ESOAPMessageError(
                u"El valor de <%1> contiene el carácter U+%2, que un mensaje XML no admite"_s.arg(owner).arg(
                    quint32(c), 4, 16, QLatin1Char('0')));
    }
    // A lower bound only: entities make the output longer, as when one '&' becomes five bytes.
    out.reserve(out.size() + utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        // Not required everywhere, but text must not contain "]]>", and escaping each '>' rules
        // that out.
        case '>':
            out += "&gt;";
            break;
        // XML parsers turn a raw carriage return into a line feed, so only the character reference
        // brings it through.
        case '\r':
            out += "&#13;";
            break;
        case '"':
            if (inAttribute)
                out += "&quot;";
            else
                out += c;
            break;
        case '\n':
            // Attribute normalisation would turn a raw line feed into a space; in element content
            // it survives as it is. The same holds for the tab below.
            if (inAttribute)
                out += "&#10;";
            else
                out += c;
            break;
        case '\t':
            if (inAttribute)
                out += "&#9;";
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
}

// Serves for one Write: FOut holds the markup not yet passed on, and FSource receives the pieces
// in document order and is moved out at the end.
class EnvelopeWriter {
public:
    SoapByteSource Write(const SoapEnvelope &envelope)
    {
        FOut += "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
        FOut += "<soap:Envelope xmlns:soap=\"" + SoapNs::Envelope.toUtf8() + "\" xmlns:xsd=\"" +
                SoapNs::Xsd.toUtf8() + "\" xmlns:xsi=\"" + SoapNs::Xsi.toUtf8() + "\">";
        if (!envelope.Headers().isEmpty()) {
            FOut += "<soap:Header>";
            // The empty string says that no default namespace is in force yet, since the root
            // declares prefixes only.
            for (const SoapElement &block : envelope.Headers())
                WriteElement(block, QString());
            FOut += "</soap:Header>";
        }
        FOut += "<soap:Body>";
        for (const SoapElement &element : envelope.Body())
            WriteElement(element, QString());
        FOut += "</soap:Body></soap:Envelope>";
        // Passes on what was written after the last byte payload, or the whole message if there
        // was none.
        FSource.AppendMarkup(FOut);
        return std::move(FSource);
    }

private:
    // Prefix for a namespace used in an attribute or a type name on this element.
    QByteArray PrefixFor(const QString &ns, QByteArray &declarations, int &counter)
    {
        // These three prefixes are declared on the root, so they need no declaration here.
        if (ns == SoapNs::Xsi)
            return "xsi";
        if (ns == SoapNs::Xsd)
            return "xsd";
        if (ns == SoapNs::Envelope)
            return "soap";
        // The counter starts anew on each element, so a nested element may declare q1 again; the
        // inner declaration applies within that element. Two uses of one namespace on the same
        // element get q1 and q2, which is valid.
        const QByteArray prefix = "q" + QByteArray::number(++counter);
        declarations += " xmlns:" + prefix + "=\"";
        AppendEscaped(declarations, ns, true, ns);
        declarations += '"';
        return prefix;
    }

    void WriteElement(const SoapElement &element, const QString &parentDefaultNs)
    {
        // A default-constructed SoapElement has no name and would produce a broken tag.
        if (element.Name().isEmpty())
            throw ESOAPMessageError(u"Un elemento del mensaje no tiene nombre"_s);
        // Envelope elements (a fault) keep the envelope's prefix and leave the default alone.
        const bool envelopeElement = element.Namespace() == SoapNs::Envelope;
        const QByteArray name = (envelopeElement ? "soap:" : "") + element.Name().toUtf8();
        // The default that children inherit. A soap:Fault passes its parent's on, so its faultcode
        // with an empty namespace is written as a plain <faultcode>, unqualified as SOAP 1.1
        // expects.
        const QString defaultNs = envelopeElement ? parentDefaultNs : element.Namespace();
        FOut += '<' + name;
        // Comparing with the parent avoids repeating xmlns on each child; an unqualified element
        // under a qualified one gets xmlns="", which takes it out of the parent's namespace.
        if (!envelopeElement && element.Namespace() != parentDefaultNs) {
            FOut += " xmlns=\"";
            AppendEscaped(FOut, element.Namespace(), true, element.Name());
            FOut += '"';
        }
        // Collected apart, because a prefix may be needed while another attribute is half written;
        // XML lets a declaration follow its use within the same start tag.
        QByteArray declarations;
        int counter = 0;
        if (!element.XsiTypeName().isEmpty()) {
            const QByteArray prefix = PrefixFor(element.XsiTypeNamespace(), declarations, counter);
            FOut += " xsi:type=\"" + prefix + ':';
            AppendEscaped(FOut, element.XsiTypeName(), true, element.Name());
            FOut += '"';
        }
        for (const SoapAttribute &attribute : element.Attributes()) {
            FOut += ' ';
            // An attribute without a prefix belongs to no namespace, whatever the default is, so a
            // qualified one needs an explicit prefix.
            if (!attribute.Namespace.isEmpty())
                FOut += PrefixFor(attribute.Namespace, declarations, counter) + ':';
            FOut += attribute.Name.toUtf8() + "=\"";
            AppendEscaped(FOut, attribute.Value, true, element.Name());
            FOut += '"';
        }
        FOut += declarations;

        switch (element.ContentKind()) {
        case SoapElement::Content::Empty:
            FOut += "/>";
            return;
        case SoapElement::Content::Nil:
            FOut += " xsi:nil=\"true\"/>";
            return;
        case SoapElement::Content::Text:
            // Empty text takes the same short form as no content, so the receiver cannot tell the
            // two apart.
            if (element.Text().isEmpty()) {
                FOut += "/>";
                return;
            }
            FOut += '>';
            AppendEscaped(FOut, element.Text(), false, element.Name());
            break;
        case SoapElement::Content::Bytes:
            FOut += '>';
            // The payload goes out encoded while the message is read, never copied here.
            FSource.AppendMarkup(FOut);
            // The start tag is now in the source; without clearing, it would be sent again with
            // the next markup.
            FOut.clear();
            // Empty bytes add no piece, leaving an element with a start and an end tag and nothing
            // between.
            FSource.AppendBase64(element.Bytes());
            break;
        case SoapElement::Content::Children:
            FOut += '>';
            for (const SoapElement &child : element.Children())
                WriteElement(child, defaultNs);
            break;
        }
        FOut += "</" + name + '>';
    }

    QByteArray FOut;
    SoapByteSource FSource;
};

} // namespace

void SoapEnvelope::AddHeader(SoapElement block)
{
    FHeaders.append(std::move(block));
}

void SoapEnvelope::AddBody(SoapElement element)
{
    FBody.append(std::move(element));
}

SoapEnvelope SoapEnvelope::Fault(const QString &faultCode, const QString &faultString, const QString &detail)
{
    SoapElement fault(SoapNs::Envelope.toString(), u"Fault"_s);
    // faultCode is the local part: "Client" is written as "soap:Client", with the prefix the root
    // declares.
    fault.AddText(QString(), u"faultcode"_s, u"soap:"_s + faultCode);
    fault.AddText(QString(), u"faultstring"_s, XmlSafe(faultString));
    if (!detail.isEmpty())
        fault.AddText(QString(), u"detail"_s, XmlSafe(detail));
    SoapEnvelope envelope;
    envelope.AddBody(std::move(fault));
    return envelope;
}

SoapByteSource SoapEnvelope::ToSource() const
{
    // Each call uses its own writer and leaves the envelope unchanged, so it can be written more
    // than once.
    return EnvelopeWriter().Write(*this);
}

QByteArray SoapEnvelope::ToXml() const
{
    // Holds the whole message in memory, encoded payloads included; ToSource avoids that for large
    // ones.
    return ToSource().ReadAll();
}

} // namespace kferrox
