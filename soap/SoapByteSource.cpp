#include "soap/SoapByteSource.h"

#include <cstring>

namespace kferrox {

namespace {
// Raw bytes encoded per step: a multiple of 3, so the pieces join without padding.
constexpr qint64 kBase64Block = 3 * 21846; // about 64 KiB of text

qint64 Base64Length(qint64 rawLength)
{
    return 4 * ((rawLength + 2) / 3);
}
} // namespace

void SoapByteSource::AppendMarkup(const QByteArray &markup)
{
    if (markup.isEmpty())
        return;
    FPieces.append({markup, false});
    FSize += markup.size();
}

void SoapByteSource::AppendBase64(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    FPieces.append({bytes, true});
    FSize += Base64Length(bytes.size());
}

void SoapByteSource::Rewind()
{
    FPiece = 0;
    FOffset = 0;
    FPending.clear();
    FPendingPos = 0;
}

bool SoapByteSource::AtEnd() const
{
    return FPiece >= FPieces.size() && FPendingPos >= FPending.size();
}

qint64 SoapByteSource::ReadBase64(const Piece &piece, char *buffer, qint64 maxSize)
{
    if (FPendingPos >= FPending.size()) {
        const qint64 take = qMin<qint64>(kBase64Block, piece.Data.size() - FOffset);
        // A view on the caller's bytes: only the encoded block is allocated.
        const QByteArray raw = QByteArray::fromRawData(piece.Data.constData() + FOffset, take);
        FPending = raw.toBase64();
        FPendingPos = 0;
        FOffset += take;
    }
    const qint64 count = qMin<qint64>(maxSize, FPending.size() - FPendingPos);
    std::memcpy(buffer, FPending.constData() + FPendingPos, count);
    FPendingPos += count;
    if (FPendingPos >= FPending.size() && FOffset >= piece.Data.size()) {
        ++FPiece;
        FOffset = 0;
    }
    return count;
}

qint64 SoapByteSource::Read(char *buffer, qint64 maxSize)
{
    qint64 total = 0;
    while (total < maxSize && FPiece < FPieces.size()) {
        const Piece &piece = FPieces.at(FPiece);
        if (piece.Base64) {
            total += ReadBase64(piece, buffer + total, maxSize - total);
            continue;
        }
        const qint64 count = qMin<qint64>(maxSize - total, piece.Data.size() - FOffset);
        std::memcpy(buffer + total, piece.Data.constData() + FOffset, count);
        total += count;
        FOffset += count;
        if (FOffset >= piece.Data.size()) {
            ++FPiece;
            FOffset = 0;
        }
    }
    return total;
}

QByteArray SoapByteSource::ReadAll()
{
    Rewind();
    QByteArray all(FSize, Qt::Uninitialized);
    const qint64 count = Read(all.data(), FSize);
    all.truncate(count);
    Rewind();
    return all;
}

} // namespace kferrox
