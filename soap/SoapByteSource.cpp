/*
 * Serves a message body as a sequence of pieces, copying markup as it is and encoding base64
 * pieces while they are read. The append methods add up the final size in advance; Read then walks
 * the pieces with FPiece and FOffset, and ReadBase64 keeps encoded text that did not fit in
 * FPending for the next call. These four position fields belong together, so Rewind resets them
 * all and the same body can be read again.
 */
#include "soap/SoapByteSource.h"

#include "soap/Base64Stream.h"

#include <cstring>

namespace kferrox {

namespace {
// Raw bytes encoded per step into the small pending buffer: a multiple of 3, so the pieces
// join without padding.
constexpr qint64 kPendingBlock = 3 * 1024;

qint64 Base64Length(qint64 rawLength)
{
    return Base64EncodedLength(rawLength);
}
} // namespace

void SoapByteSource::AppendMarkup(const QByteArray &markup)
{
    // Empty pieces are left out, so each turn of the loop in Read produces at least one byte.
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
    // Counts encoded characters, not raw bytes: 4 raw bytes add 8, padding included.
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
    qint64 total = 0;
    // Leftover text goes out first, since FOffset has already moved past the raw bytes it came
    // from.
    if (FPendingPos < FPending.size()) {
        total = qMin<qint64>(maxSize, FPending.size() - FPendingPos);
        std::memcpy(buffer, FPending.constData() + FPendingPos, size_t(total));
        FPendingPos += total;
    } else {
        // Whole quanta go straight into the caller's buffer; only a tail that does not fit
        // (or the padded end) passes through the pending block.
        const qint64 left = piece.Data.size() - FOffset;
        // Rounds down to whole groups of 3 raw bytes that fit as 4 characters each: with 7 bytes
        // left and room for 10, min(6, 6) encodes 6 bytes into 8 characters.
        const qint64 direct = qMin(left - left % 3, (maxSize / 4) * 3);
        if (direct > 0) {
            total = Base64Encode(piece.Data.constData() + FOffset, direct, buffer);
            FOffset += direct;
        } else {
            // Reached when fewer than 3 raw bytes are left or the buffer has room for fewer than 4
            // characters. A block shorter than kPendingBlock is the end of the piece, so padding
            // cannot land in the middle.
            const qint64 take = qMin(kPendingBlock, left);
            FPending.resize(qsizetype(Base64EncodedLength(take)));
            Base64Encode(piece.Data.constData() + FOffset, take, FPending.data());
            FOffset += take;
            total = qMin<qint64>(maxSize, FPending.size());
            std::memcpy(buffer, FPending.constData(), size_t(total));
            FPendingPos = total;
        }
    }
    // The piece is finished only when its raw bytes are consumed and the pending text is handed
    // out; checking the offset alone would drop the leftover characters.
    if (FPendingPos >= FPending.size() && FOffset >= piece.Data.size()) {
        FPending.clear();
        FPendingPos = 0;
        ++FPiece;
        FOffset = 0;
    }
    return total;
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
    // Starts from the first byte even after a partial read, and the second Rewind leaves the
    // source ready to be sent.
    Rewind();
    QByteArray all(FSize, Qt::Uninitialized);
    const qint64 count = Read(all.data(), FSize);
    all.truncate(count);
    Rewind();
    return all;
}

} // namespace kferrox
