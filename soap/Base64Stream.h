#pragma once
// Base64 decoding in pieces, for payloads that arrive in chunks of any size.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace kferrox {

class Base64Decoder {
public:
    // Receives decoded bytes as they become available.
    explicit Base64Decoder(std::function<void(QByteArrayView bytes)> output);
    // Whitespace is skipped; raises ESOAPMessageError on any other character outside the
    // alphabet or on data after the padding.
    void Feed(QByteArrayView text);
    // Raises ESOAPMessageError when the text ends inside a quantum.
    void Finish();
    qint64 DecodedSize() const { return FDecoded; }

private:
    void Flush();
    std::function<void(QByteArrayView)> FOutput;
    QByteArray FOut;
    quint32 FQuantum = 0;
    int FCount = 0;
    int FPadding = 0;
    qint64 FDecoded = 0;
};

} // namespace kferrox
