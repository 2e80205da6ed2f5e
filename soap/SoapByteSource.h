#pragma once
// A message body produced piece by piece: fixed markup and base64 payloads encoded on the
// fly. Its size is known before the first byte is read, so it can be sent with a
// Content-Length and without holding the encoded payload in memory.

#include <QByteArray>
#include <QList>

namespace kferrox {

class SoapByteSource {
public:
    SoapByteSource() = default;

    // Pieces, in order.
    void AppendMarkup(const QByteArray &markup);
    void AppendBase64(const QByteArray &bytes); // encoded while read; bytes stay shared

    qint64 Size() const { return FSize; }
    // Copies up to maxSize bytes into buffer, returns the count (0 at the end).
    qint64 Read(char *buffer, qint64 maxSize);
    void Rewind();
    bool AtEnd() const;
    // The whole body in one array (small messages, tests).
    QByteArray ReadAll();

private:
    struct Piece {
        QByteArray Data;
        bool Base64 = false;
    };
    qint64 ReadBase64(const Piece &piece, char *buffer, qint64 maxSize);

    QList<Piece> FPieces;
    qint64 FSize = 0;
    qsizetype FPiece = 0; // current piece
    qint64 FOffset = 0;   // raw offset inside it (bytes for base64 pieces)
    QByteArray FPending;  // encoded text not yet handed out
    qsizetype FPendingPos = 0;
};

} // namespace kferrox
