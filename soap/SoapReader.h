#pragma once
// Reads SOAP 1.1 messages. A small namespace-aware XML parser fed in chunks: markup is
// buffered per tag, character data can be passed on in pieces to a sink chosen per element,
// so a multi-megabyte base64 payload is decoded as it arrives instead of being held.
// Document type declarations are refused (no entity expansion from outside input).

#include "soap/SoapNode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>
#include <memory>

namespace kferrox {

// A parsed envelope: the header blocks and the body's elements.
class SoapMessage {
public:
    QList<SoapNode> Headers; // children of soap:Header, in order
    QList<SoapNode> Body;    // children of soap:Body, in order

    // The first body element (the wrapper of a document/literal message), or nullptr.
    const SoapNode *BodyElement() const { return Body.isEmpty() ? nullptr : &Body.first(); }
    // First header block with this namespace and name, or nullptr.
    const SoapNode *Header(QStringView ns, QStringView name) const;
    bool IsFault() const;
    // Raises the body fault as ESOAPFault (does nothing when there is none).
    void ThrowIfFault() const;
};

// Receives character data of a streamed element, in pieces, entities resolved.
using SoapTextSink = std::function<void(QByteArrayView chunk)>;
// Asked at each start tag: return a sink to stream that element's text, or an empty function
// to keep it in the node. `ancestors` runs from the Envelope down to the element's parent.
using SoapTextSinkChooser =
    std::function<SoapTextSink(const SoapNode &element, const QList<const SoapNode *> &ancestors)>;

class SoapStreamReader {
public:
    SoapStreamReader();
    ~SoapStreamReader();
    SoapStreamReader(const SoapStreamReader &) = delete;
    SoapStreamReader &operator=(const SoapStreamReader &) = delete;

    void SetTextSinkChooser(SoapTextSinkChooser chooser);
    // Bounds what the parsed nodes may hold (element names, attributes, kept text, with a
    // fixed cost per element): beyond it the message is refused. Streamed text is not counted.
    // Unbounded unless set.
    void SetKeptLimit(qint64 bytes);
    // Raises ESOAPMessageError at the first malformed piece.
    void AddData(QByteArrayView chunk);
    // Ends the input; raises ESOAPMessageError when the document is incomplete or is not a
    // SOAP 1.1 envelope.
    SoapMessage Finish();

private:
    class Parser;
    std::unique_ptr<Parser> FParser;
};

// A whole message at once. Raises ESOAPMessageError.
SoapMessage ParseSoapMessage(QByteArrayView xml);

} // namespace kferrox
