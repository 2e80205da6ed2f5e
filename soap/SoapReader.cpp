/*
 * Turns the bytes of a SOAP 1.1 envelope into SoapNode trees as they arrive. AddData hands its
 * chunk to Parser, whose Process loop separates text, CDATA and markup: a start tag pushes a
 * Frame, an end tag pops it and attaches the finished node to its parent, and text goes to the
 * innermost frame's sink or node. What a chunk leaves unfinished waits in FBuffer for the next
 * one. The chooser and the limit belong before the first AddData; Finish comes last, checks that
 * nothing is left open and splits the root into header and body lists.
 */
#include "soap/SoapReader.h"

#include "soap/SoapErrors.h"
#include "soap/SoapNamespaces.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

constexpr qsizetype kMaxMarkup = 1024 * 1024; // one tag, comment or instruction
// Open elements at one time: with 256 on the stack the next start tag is refused. This also bounds
// the recursion when a tree of nodes is destroyed.
constexpr int kMaxDepth = 256;
// Recognised just to give a clearer error when the peer answers with the other SOAP version.
constexpr QStringView kSoap12Envelope = u"http://www.w3.org/2003/05/soap-envelope";
constexpr QStringView kXmlNamespace = u"http://www.w3.org/XML/1998/namespace";

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void AppendUtf8(QByteArray &out, char32_t code)
{
    const char32_t buffer[1] = {code};
    out += QString::fromUcs4(buffer, 1).toUtf8();
}

} // namespace

// Incremental parser behind SoapStreamReader. Its state between chunks is the unread tail, the
// stack of open elements and the namespace declarations in scope.
class SoapStreamReader::Parser {
public:
    // While empty, text is kept in the nodes.
    SoapTextSinkChooser Chooser;
    // A negative value means no limit.
    qint64 KeptLimit = -1;

    // FPos ends at the first byte not consumed, and the rest is carried over. For the chunk
    // "<a>x</" the tag and the "x" are consumed (4 bytes) and "</" stays in FBuffer; a following
    // "a>" completes it as "</a>".
    void Add(QByteArrayView chunk)
    {
        if (FBuffer.isEmpty()) {
            // Parsed where it lies: only an unfinished piece (a tag or an entity cut by the
            // chunk's end) is copied, to be joined with the next chunk.
            FData = chunk;
            Process(false);
            // The tail has to be copied, since the view belongs to the caller and may be gone by
            // the next call.
            FBuffer = chunk.sliced(FPos).toByteArray();
        } else {
            FBuffer.append(chunk);
            FData = FBuffer;
            Process(false);
            FBuffer.remove(0, FPos);
        }
        // Consumed bytes move from FPos to FOffset, so FOffset + FPos remains the position in the
        // whole input that Fail reports.
        FOffset += FPos;
        FPos = 0;
        // Drops the view, which now refers to the caller's bytes or to a buffer that has just
        // changed.
        FData = {};
    }

    // Parses the tail with atEnd set, so a piece that would have waited for more input is now an
    // error. Anything after that must find the stack empty and a root closed.
    SoapMessage Finish()
    {
        FData = FBuffer;
        Process(true);
        // Tested before the stack: CDATA opens only inside an element, so that element is open too
        // and its message would hide the real cause.
        if (FInCData)
            Fail(u"una sección CDATA no está cerrada"_s);
        if (!FStack.empty())
            Fail(u"el documento termina sin cerrar <%1>"_s.arg(QString::fromUtf8(FStack.back().QName)));
        if (!FHaveRoot)
            Fail(u"no contiene ningún elemento"_s);
        return ToMessage();
    }

private:
    // An open element, from its start tag until CloseTop.
    struct Frame {
        SoapNode Node;
        // Empty when the text is to be kept in Node.
        SoapTextSink Sink;
        // Size of FBindings before this element's own declarations; closing the element cuts the
        // list back to it.
        qsizetype NamespaceMark = 0;
        // The name as written, prefix included, for comparison with the end tag.
        QByteArray QName;
    };

    // FPos moves on after a piece has been handled, so for a bad tag the position is that of its
    // '<'.
    [[noreturn]] void Fail(const QString &what) const
    {
        throw ESOAPMessageError(
            u"El mensaje recibido no es XML válido: %1 (posición %2)"_s.arg(what).arg(FOffset + FPos));
    }

    // Consumes pieces until the data runs out or the next one is incomplete, leaving FPos at its
    // start. CDATA is tested first because inside it '<' and '&' are plain characters.
    void Process(bool atEnd)
    {
        if (!FStarted) {
            // A byte order mark may be split between chunks, so nothing is parsed until three
            // bytes are there or the input has ended.
            if (FData.size() < 3 && !atEnd)
                return;
            if (FData.startsWith("\xEF\xBB\xBF"))
                FPos = 3;
            FStarted = true;
        }
        while (true) {
            if (FInCData) {
                const qsizetype close = FData.indexOf("]]>", FPos);
                if (close >= 0) {
                    EmitRaw(FData.sliced(FPos, close - FPos));
                    FPos = close + 3;
                    FInCData = false;
                    continue;
                }
                // Keep the last two bytes: they may begin the closing "]]>".
                const qsizetype safe = FData.size() - 2;
                // With "abc]]" the size is 5 and safe is 3: "abc" is passed on and "]]" waits. If
                // ">" comes next, the section closes with nothing more to emit.
                if (safe > FPos) {
                    EmitRaw(FData.sliced(FPos, safe - FPos));
                    FPos = safe;
                }
                return;
            }
            if (FPos >= FData.size())
                return;
            if (FData.at(FPos) != '<') {
                if (!ProcessText(atEnd))
                    return;
                continue;
            }
            if (!ProcessMarkup(atEnd))
                return;
        }
    }

    // Character data up to the next '<'. Returns false when more input is needed.
    bool ProcessText(bool atEnd)
    {
        const qsizetype lt = FData.indexOf('<', FPos);
        qsizetype end = lt < 0 ? FData.size() : lt;
        // Base64 text has no entities: one fast scan decides, the slow path is for the rest.
        const bool entities = FData.sliced(FPos, end - FPos).contains('&');
        // The check is needed only when no '<' follows: a reference that meets a '<' before its
        // ';' is malformed, and DecodeEntities refuses it.
        if (entities && lt < 0 && !atEnd) {
            // An entity reference cut by the chunk boundary waits for the rest.
            const qsizetype amp = FData.lastIndexOf('&', end - 1);
            if (amp >= FPos && FData.indexOf(';', amp) < 0) {
                // Refuses a long run without ';' so that it cannot pile up in the buffer chunk
                // after chunk.
                if (end - amp > 32)
                    Fail(u"referencia de entidad sin terminar"_s);
                // For "a &am" the last '&' is at 2, so "a " is emitted now and "&am" waits for its
                // "p;".
                end = amp;
            }
        }
        const QByteArrayView text = FData.sliced(FPos, end - FPos);
        if (!text.isEmpty()) {
            if (entities)
                EmitRaw(DecodeEntities(text));
            else
                EmitRaw(text);
        }
        FPos = end;
        // Without a '<' the data is used up, apart from a cut reference, and the loop must stop;
        // returning true there would spin on the same bytes.
        return lt >= 0;
    }

    // Delivers text to the innermost open element. A piece can end in the middle of a UTF-8
    // character; the bytes kept in a node join up again, but a sink that needs whole characters
    // must do so itself.
    void EmitRaw(QByteArrayView text)
    {
        if (text.isEmpty())
            return;
        // Before and after the root only whitespace is allowed.
        if (FStack.empty()) {
            for (const char c : text) {
                if (!IsSpace(c))
                    Fail(u"hay texto fuera del elemento raíz"_s);
            }
            return;
        }
        Frame &top = FStack.back();
        if (top.Sink) {
            top.Sink(text);
        } else {
            // Counted before the append, so text over the limit is refused without being stored.
            Keep(text.size());
            top.Node.TextUtf8.append(text);
        }
    }

    // What a kept node costs, counted against KeptLimit.
    void Keep(qint64 bytes)
    {
        // The total covers the whole message and does not shrink when elements close.
        FKept += bytes;
        if (KeptLimit >= 0 && FKept > KeptLimit)
            Fail(u"el mensaje supera el tamaño admitido fuera del contenido de los archivos"_s);
    }

    // Makes one pass and does not look at its own output again, so "&amp;lt;" becomes the text
    // "&lt;" and not "<".
    QByteArray DecodeEntities(QByteArrayView text) const
    {
        QByteArray out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char c = text.at(i);
            if (c != '&') {
                out += c;
                continue;
            }
            const qsizetype semi = text.indexOf(';', i);
            if (semi < 0)
                Fail(u"referencia de entidad sin terminar"_s);
            const QByteArrayView name = text.sliced(i + 1, semi - i - 1);
            if (name == "lt")
                out += '<';
            else if (name == "gt")
                out += '>';
            else if (name == "amp")
                out += '&';
            else if (name == "quot")
                out += '"';
            else if (name == "apos")
                out += '\'';
            else if (name.startsWith('#')) {
                bool ok = false;
                const bool hex = name.size() > 1 && (name.at(1) == 'x');
                // "&#x41;" is read as hexadecimal 41 and "&#65;" as decimal 65; both give "A".
                const uint code = hex ? name.sliced(2).toByteArray().toUInt(&ok, 16)
                                      : name.sliced(1).toByteArray().toUInt(&ok, 10);
                // Zero, values past the end of Unicode and surrogate halves are not characters
                // that XML can carry.
                if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    Fail(u"referencia de carácter no válida &%1;"_s.arg(QString::fromUtf8(name)));
                AppendUtf8(out, char32_t(code));
            } else {
                Fail(u"entidad desconocida &%1;"_s.arg(QString::fromUtf8(name)));
            }
            // Continues after the ';', as the loop's own increment steps over it.
            i = semi;
        }
        return out;
    }

    // Returns false when the markup is not complete yet.
    bool ProcessMarkup(bool atEnd)
    {
        const QByteArrayView rest = FData.sliced(FPos);
        // Decides what a missing terminator means: an error at the end of the input or when the
        // unfinished piece is too long, otherwise a wait for more data.
        auto need = [&](qsizetype found) {
            if (found >= 0)
                return true;
            if (atEnd)
                Fail(u"el documento termina dentro de una etiqueta"_s);
            if (rest.size() > kMaxMarkup)
                Fail(u"una etiqueta supera el tamaño admitido"_s);
            return false;
        };
        // A lone '<' does not yet tell which kind of markup follows.
        if (rest.size() < 2 && !atEnd)
            return false;
        if (rest.startsWith("<?")) {
            const qsizetype close = rest.indexOf("?>");
            if (!need(close))
                return false;
            ProcessInstruction(rest.sliced(2, close - 2));
            FPos += close + 2;
            return true;
        }
        if (rest.startsWith("<!")) {
            static constexpr QByteArrayView kComment = "<!--";
            static constexpr QByteArrayView kCData = "<![CDATA[";
            // "<!-" or "<![CD" may still become a comment or a CDATA section, so it must not fall
            // through to the refusal below. "<!D" can become neither and is refused at once.
            if (!atEnd && ((rest.size() < kComment.size() && kComment.startsWith(rest)) ||
                           (rest.size() < kCData.size() && kCData.startsWith(rest))))
                return false;
            if (rest.startsWith(kComment)) {
                // Starts after the opening, whose dashes must not count as the closing ones: in
                // "<!-->" a search from 0 would find "-->" at 2.
                const qsizetype close = rest.indexOf("-->", 4);
                if (!need(close))
                    return false;
                FPos += close + 3;
                return true;
            }
            if (rest.startsWith(kCData)) {
                if (FStack.empty())
                    Fail(u"sección CDATA fuera del elemento raíz"_s);
                // Just the opening is consumed here; Process passes the content on in pieces, so a
                // large section need not be buffered whole.
                FPos += kCData.size();
                FInCData = true;
                return true;
            }
            Fail(u"las declaraciones de tipo de documento no se admiten"_s);
        }
        // A start or end tag: its '>' outside quoted attribute values.
        qsizetype close = -1;
        // Holds the quote character that is open, or 0. In <a b="x>y"> the '>' inside the value is
        // passed over and the tag ends at the last one.
        char quote = 0;
        for (qsizetype i = 1; i < rest.size(); ++i) {
            const char c = rest.at(i);
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                close = i;
                break;
            } else if (c == '<') {
                Fail(u"'<' dentro de una etiqueta"_s);
            }
        }
        if (!need(close))
            return false;
        // Strips the '<' and '>'. The view refers into FData, so StartElement and EndElement copy
        // what they keep.
        const QByteArrayView tag = rest.sliced(1, close - 1);
        if (tag.startsWith('/'))
            EndElement(tag.sliced(1).trimmed());
        else
            StartElement(tag);
        FPos += close + 1;
        return true;
    }

    // Checks the encoding named in the XML declaration, because the parser takes its input as
    // UTF-8. A declaration that names none is accepted.
    void ProcessInstruction(QByteArrayView body)
    {
        // The fourth character tells "xml" apart from longer targets such as "xml-stylesheet".
        if (!body.startsWith("xml") || (body.size() > 3 && !IsSpace(body.at(3))))
            return; // other processing instructions carry nothing for us
        const qsizetype at = body.indexOf("encoding");
        if (at < 0)
            return;
        QByteArrayView value = body.sliced(at + 8).trimmed();
        if (!value.startsWith('='))
            return;
        value = value.sliced(1).trimmed();
        if (value.isEmpty())
            return;
        const char quote = value.at(0);
        const qsizetype end = value.indexOf(quote, 1);
        if (end < 0)
            return;
        const QByteArray encoding = value.sliced(1, end - 1).toByteArray().toLower();
        // US-ASCII passes because its bytes mean the same in UTF-8.
        if (encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii")
            Fail(u"la codificación %1 no se admite (se espera utf-8)"_s.arg(QString::fromLatin1(encoding)));
    }

    // An attribute before its namespace is known: the name as written, the value with entities
    // resolved.
    struct RawAttribute {
        QByteArray QName;
        QString Value;
    };

    // Reads the tag in two stages: first the name and the raw attributes, then the namespaces,
    // since a declaration may stand after the names that use it.
    void StartElement(QByteArrayView tag)
    {
        // FHaveRoot is set when the root closes, so any later start tag would be a second root.
        if (FHaveRoot)
            Fail(u"hay más de un elemento raíz"_s);
        if (int(FStack.size()) >= kMaxDepth)
            Fail(u"los elementos están anidados a demasiada profundidad"_s);
        bool selfClosing = false;
        tag = tag.trimmed();
        // The trailing '/' is removed first, or it would be read as part of the name in <a/> or as
        // an attribute without value in <a b="x" />.
        if (tag.endsWith('/')) {
            selfClosing = true;
            tag = tag.chopped(1);
        }
        qsizetype i = 0;
        while (i < tag.size() && !IsSpace(tag.at(i)))
            ++i;
        const QByteArray qname = tag.first(i).toByteArray();
        if (qname.isEmpty() || qname.contains('"') || qname.contains('\'') || qname.contains('='))
            Fail(u"nombre de elemento no válido"_s);

        QList<RawAttribute> attributes;
        while (true) {
            while (i < tag.size() && IsSpace(tag.at(i)))
                ++i;
            if (i >= tag.size())
                break;
            const qsizetype nameStart = i;
            while (i < tag.size() && tag.at(i) != '=' && !IsSpace(tag.at(i)))
                ++i;
            const QByteArray name = tag.sliced(nameStart, i - nameStart).toByteArray();
            while (i < tag.size() && IsSpace(tag.at(i)))
                ++i;
            if (name.isEmpty() || i >= tag.size() || tag.at(i) != '=')
                Fail(u"atributo sin valor en <%1>"_s.arg(QString::fromUtf8(qname)));
            ++i;
            while (i < tag.size() && IsSpace(tag.at(i)))
                ++i;
            if (i >= tag.size() || (tag.at(i) != '"' && tag.at(i) != '\''))
                Fail(u"valor de atributo sin comillas en <%1>"_s.arg(QString::fromUtf8(qname)));
            const char quote = tag.at(i++);
            // The search stops at the same kind of quote that opened the value, so the other kind
            // may appear inside it.
            const qsizetype valueEnd = tag.indexOf(quote, i);
            if (valueEnd < 0)
                Fail(u"valor de atributo sin cerrar en <%1>"_s.arg(QString::fromUtf8(qname)));
            const QByteArrayView raw = tag.sliced(i, valueEnd - i);
            const QString value =
                QString::fromUtf8(raw.contains('&') ? DecodeEntities(raw) : raw.toByteArray());
            for (const RawAttribute &seen : attributes) {
                if (seen.QName == name)
                    Fail(u"atributo repetido %1"_s.arg(QString::fromUtf8(name)));
            }
            attributes.append({name, value});
            i = valueEnd + 1;
        }

        // Each element costs its markup and the node, list entries and strings it becomes.
        Keep(tag.size() + 256);
        Frame frame;
        frame.QName = qname;
        // Must be taken before the element's own declarations are pushed, or they would outlive
        // it.
        frame.NamespaceMark = qsizetype(FBindings.size());
        // Declarations go in before any name is resolved: in <p:a xmlns:p="u"> the prefix applies
        // to the very element that declares it.
        for (const RawAttribute &attribute : attributes) {
            if (attribute.QName == "xmlns")
                FBindings.push_back({QByteArray(), attribute.Value});
            else if (attribute.QName.startsWith("xmlns:"))
                FBindings.push_back({attribute.QName.mid(6), attribute.Value});
        }
        SoapNode &node = frame.Node;
        ResolveName(qname, true, node.Namespace, node.Name);
        for (const RawAttribute &attribute : attributes) {
            if (attribute.QName == "xmlns" || attribute.QName.startsWith("xmlns:"))
                continue;
            SoapNode::Attribute resolved;
            // An attribute without a prefix has no namespace, even where a default one is in
            // force; element names do take the default.
            ResolveName(attribute.QName, false, resolved.Namespace, resolved.Name);
            resolved.Value = attribute.Value;
            // The value is itself a qualified name and is resolved like an element's, default
            // namespace included.
            if (resolved.Namespace == SoapNs::Xsi && resolved.Name == u"type")
                ResolveName(attribute.Value.trimmed().toUtf8(), true, node.XsiTypeNamespace,
                            node.XsiTypeName);
            node.Attributes.append(std::move(resolved));
        }
        // The node already has its name, type and attributes, but no text or children.
        if (Chooser) {
            QList<const SoapNode *> ancestors;
            ancestors.reserve(qsizetype(FStack.size()));
            // These pointers are good only during the call: the push_back below may move the
            // frames.
            for (const Frame &open : FStack)
                ancestors.append(&open.Node);
            frame.Sink = Chooser(node, ancestors);
            node.Streamed = bool(frame.Sink);
        }
        FStack.push_back(std::move(frame));
        // Takes the same way out as an end tag, so scope and parent are handled alike; a sink
        // chosen for it receives nothing.
        if (selfClosing)
            CloseTop();
    }

    // Compares the names as written, so the end tag must repeat the start tag's prefix and not
    // merely its namespace.
    void EndElement(QByteArrayView qname)
    {
        if (FStack.empty() || FStack.back().QName != qname)
            Fail(FStack.empty() ? u"cierre </%1> sin elemento abierto"_s.arg(QString::fromUtf8(qname))
                                : u"se esperaba </%1> y llegó </%2>"_s.arg(
                                      QString::fromUtf8(FStack.back().QName), QString::fromUtf8(qname)));
        CloseTop();
    }

    // Ends the innermost element. Nodes are attached as they close, which keeps a parent's
    // Children in document order. A sink gets no closing call, so whoever supplied it has to
    // complete its work after the last piece.
    void CloseTop()
    {
        Frame frame = std::move(FStack.back());
        FStack.pop_back();
        // Takes the element's declarations out of scope and brings back any outer ones they
        // covered.
        FBindings.resize(size_t(frame.NamespaceMark));
        if (FStack.empty()) {
            FRoot = std::move(frame.Node);
            FHaveRoot = true;
        } else {
            FStack.back().Node.Children.append(std::move(frame.Node));
        }
    }

    // Splits "s:Body" into prefix "s" and local name "Body" and looks the prefix up. An undeclared
    // prefix is an error; a missing default namespace just leaves ns empty.
    void ResolveName(const QByteArray &qname, bool useDefault, QString &ns, QString &local) const
    {
        const qsizetype colon = qname.indexOf(':');
        const QByteArray prefix = colon < 0 ? QByteArray() : qname.left(colon);
        local = QString::fromUtf8(colon < 0 ? qname : qname.mid(colon + 1));
        if (local.isEmpty())
            Fail(u"nombre no válido %1"_s.arg(QString::fromUtf8(qname)));
        if (prefix.isEmpty() && !useDefault) {
            ns.clear();
            return;
        }
        // This prefix is bound by the XML standard and needs no declaration.
        if (prefix == "xml") {
            ns = kXmlNamespace.toString();
            return;
        }
        // Runs from the newest declaration to the oldest, so an inner one wins over an outer one
        // with the same prefix.
        for (auto it = FBindings.rbegin(); it != FBindings.rend(); ++it) {
            if (it->first == prefix) {
                ns = it->second;
                return;
            }
        }
        if (!prefix.isEmpty())
            Fail(u"el prefijo %1 no está declarado"_s.arg(QString::fromUtf8(prefix)));
        ns.clear();
    }

    // The XML is well formed by now, so these errors concern the envelope and carry no position.
    // Header may be missing; Body may be empty but must be there.
    SoapMessage ToMessage() const
    {
        if (!FRoot.Is(SoapNs::Envelope, u"Envelope")) {
            if (FRoot.Is(kSoap12Envelope, u"Envelope"))
                throw ESOAPMessageError(u"El servicio respondió con SOAP 1.2; se esperaba SOAP 1.1"_s);
            throw ESOAPMessageError(
                u"El mensaje recibido no es un sobre SOAP 1.1 (elemento raíz <%1>)"_s.arg(FRoot.Name));
        }
        SoapMessage message;
        if (const SoapNode *header = FRoot.Child(SoapNs::Envelope, u"Header"))
            message.Headers = header->Children;
        const SoapNode *body = FRoot.Child(SoapNs::Envelope, u"Body");
        if (!body)
            throw ESOAPMessageError(u"El sobre SOAP recibido no tiene Body"_s);
        message.Body = body->Children;
        return message;
    }

    QByteArray FBuffer;   // input not consumed by the last chunk
    QByteArrayView FData; // what is being parsed: a chunk, or FBuffer
    // Index into FData of the next byte to consume.
    qsizetype FPos = 0;
    // Bytes consumed before the start of FData.
    qint64 FOffset = 0;
    // Set once the byte order mark has been dealt with.
    bool FStarted = false;
    // A member because a section may run across several chunks.
    bool FInCData = false;
    bool FHaveRoot = false;
    qint64 FKept = 0;
    // Open elements, the root first.
    std::vector<Frame> FStack;
    // Prefix and namespace of the declarations in scope, innermost last; an empty prefix is the
    // default namespace.
    std::vector<std::pair<QByteArray, QString>> FBindings;
    // Filled when the outermost element closes, together with FHaveRoot.
    SoapNode FRoot;
};

SoapStreamReader::SoapStreamReader() : FParser(std::make_unique<Parser>()) {}

// Defined here because unique_ptr needs the complete Parser type to delete it.
SoapStreamReader::~SoapStreamReader() = default;

// Asked at start tags alone, so an element already open keeps the choice made for it.
void SoapStreamReader::SetTextSinkChooser(SoapTextSinkChooser chooser)
{
    FParser->Chooser = std::move(chooser);
}

void SoapStreamReader::SetKeptLimit(qint64 bytes)
{
    FParser->KeptLimit = bytes;
}

void SoapStreamReader::AddData(QByteArrayView chunk)
{
    FParser->Add(chunk);
}

SoapMessage SoapStreamReader::Finish()
{
    return FParser->Finish();
}

// Runs with no chooser and no limit: all text ends up in the nodes.
SoapMessage ParseSoapMessage(QByteArrayView xml)
{
    SoapStreamReader reader;
    reader.AddData(xml);
    return reader.Finish();
}

// The result points into Headers and must not outlive this message.
const SoapNode *SoapMessage::Header(QStringView ns, QStringView name) const
{
    for (const SoapNode &block : Headers) {
        if (block.Is(ns, name))
            return &block;
    }
    return nullptr;
}

// Looks at the first body element alone; an empty body is not a fault.
bool SoapMessage::IsFault() const
{
    const SoapNode *element = BodyElement();
    return element && element->Is(SoapNs::Envelope, u"Fault");
}

void SoapMessage::ThrowIfFault() const
{
    if (!IsFault())
        return;
    // IsFault has established that there is a body element, so the dereference holds.
    const SoapNode &fault = *BodyElement();
    // SOAP 1.1 leaves the fault's children unqualified; some peers qualify them.
    auto text = [&fault](QStringView name) {
        const SoapNode *child = fault.Child(QStringView(), name);
        if (!child)
            child = fault.ChildAnyNamespace(name);
        if (!child)
            return QString();
        QString value = child->Text();
        // Adds the text of the direct children, so <detail><m>No stock</m></detail> yields "No
        // stock".
        for (const SoapNode &inner : child->Children)
            value += inner.Text();
        return value.trimmed();
    };
    // A part that is missing arrives as an empty string; without a faultstring the exception
    // builds its message from the code.
    throw ESOAPFault(text(u"faultcode"), text(u"faultstring"), text(u"faultactor"), text(u"detail"));
}

} // namespace kferrox
