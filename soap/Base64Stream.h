#pragma once
// Base64 (RFC 4648, standard alphabet) at memory speed: a decoder fed in pieces, for payloads
// that arrive in chunks of any size, and a block encoder for bodies produced piece by piece.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace kferrox {

class Base64Decoder {
public:
    // Receives decoded bytes as they become available, in blocks of up to 256 KiB.
    explicit Base64Decoder(std::function<void(QByteArrayView bytes)> output);
    // Whitespace is skipped; raises ESOAPMessageError on any other character outside the
    // alphabet or on data after the padding.
    void Feed(QByteArrayView text);
    // Raises ESOAPMessageError when the text ends inside a quantum.
    void Finish();
    qint64 DecodedSize() const { return FDecoded; }

private:
    // One character the fast loop could not take: whitespace, padding, an error, or a
    // quantum cut by the end of a piece.
    void FeedSlow(char c);
    void Put(quint32 value, int bytes);
    void Flush();

    std::function<void(QByteArrayView)> FOutput;
    QByteArray FOut;
    qsizetype FOutLength = 0;
    quint32 FQuantum = 0;
    int FCount = 0;
    int FPadding = 0;
    qint64 FDecoded = 0;
};

// The encoded length of `rawLength` bytes, padding included.
constexpr qint64 Base64EncodedLength(qint64 rawLength)
{
    return 4 * ((rawLength + 2) / 3);
}

// Writes the base64 text of `size` bytes (padded) to `out`, which holds
// Base64EncodedLength(size) characters; returns that length.
qint64 Base64Encode(const char *data, qint64 size, char *out);

} // namespace kferrox
