/*
 * Turns base64 text into bytes as it arrives in pieces, and blocks of bytes into base64 text. Feed
 * takes whole quanta through look-up tables and hands single characters to FeedSlow when a quantum
 * is cut, padded, spaced or faulty. Both paths append to one buffer, which Flush passes to the
 * output callback when it is full or at the end. State lives on between Feed calls, so Finish must
 * come last to deliver the tail. Base64Encode keeps no state and pads its own end, so input
 * encoded in pieces must be split at multiples of three bytes.
 */
#include "soap/Base64Stream.h"

#include "soap/SoapErrors.h"

#include <QtEndian>

#include <array>
#include <cstring>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

constexpr qsizetype kFlushAt = 256 * 1024;
constexpr quint32 kBad = 0x01000000; // above any 24-bit quantum
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int DecodeChar(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Four tables, one per position in a quantum, each holding the character's six bits already
// in place in the three output bytes (little-endian order), so a quantum is four look-ups
// and an OR; kBad marks a character outside the alphabet.
struct DecodeTables {
    // For "TWFu" (19, 22, 5, 46) the entries are 0x4C, 0x6001, 0x400100 and 0x2E0000. Their OR is
    // 0x6E614D, whose bytes from the lowest up are 4D 61 6E, "Man".
    std::array<quint32, 256> At[4];
    constexpr DecodeTables() : At{}
    {
        for (int c = 0; c < 256; ++c) {
            const int v = DecodeChar((unsigned char)c);
            if (v < 0) {
                for (auto &table : At)
                    table[c] = kBad;
                continue;
            }
            const quint32 u = quint32(v);
            At[0][c] = u << 2;
            At[1][c] = (u >> 4) | ((u & 0xF) << 12);
            At[2][c] = ((u >> 2) << 8) | ((u & 0x3) << 22);
            At[3][c] = u << 16;
        }
    }
};
constexpr DecodeTables kDecode;

// Two characters for every 12 bits, so a quantum is two look-ups.
struct EncodeTable {
    std::array<char, 2 * 4096> Pairs{};
    constexpr EncodeTable()
    {
        // Entry 0x4D6 splits into 19 and 22, so it holds "TW".
        for (int i = 0; i < 4096; ++i) {
            Pairs[2 * i] = kAlphabet[i >> 6];
            Pairs[2 * i + 1] = kAlphabet[i & 63];
        }
    }
};
constexpr EncodeTable kEncode;

bool IsSkipped(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

Base64Decoder::Base64Decoder(std::function<void(QByteArrayView)> output) : FOutput(std::move(output))
{
    // Four bytes of room past the flush mark: the fast loop stores a whole word per quantum.
    FOut.resize(kFlushAt + 8);
}

void Base64Decoder::Feed(QByteArrayView text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        // FPadding stays set once a padded quantum has closed, so later text goes to FeedSlow,
        // which raises on data after the end.
        if (FCount == 0 && FPadding == 0) {
            char *out = FOut.data() + FOutLength;
            char *const stop = FOut.data() + kFlushAt;
            while (end - p >= 4 && out < stop) {
                const quint32 x =
                    kDecode.At[0][p[0]] | kDecode.At[1][p[1]] | kDecode.At[2][p[2]] | kDecode.At[3][p[3]];
                // Nothing of this quantum has been consumed yet, so FeedSlow reads it again from
                // its first character and can skip a space or name the bad one. The fast loop
                // resumes when FCount is back to 0.
                if (x & 0xFF000000)
                    break;
                const quint32 bytes = qToLittleEndian(x);
                // Four bytes are stored but three count; the next quantum overwrites the spare
                // one. The mark is not a multiple of three, so the last store may start at 262143
                // and end past it, within the extra room.
                std::memcpy(out, &bytes, 4);
                out += 3;
                p += 4;
            }
            FOutLength = out - FOut.data();
            if (FOutLength >= kFlushAt) {
                Flush();
                continue;
            }
            if (p >= end)
                break;
        }
        FeedSlow(char(*p++));
    }
}

void Base64Decoder::FeedSlow(char c)
{
    if (IsSkipped(c))
        return;
    if (c == '=') {
        // Padding completes a quantum of two or three characters.
        if (FCount < 2)
            throw ESOAPMessageError(u"El contenido base64 tiene un relleno '=' fuera de lugar"_s);
        ++FPadding;
        ++FCount;
        if (FCount == 4) {
            // Three characters carry 18 bits, of which the upper 16 are data ("TWE=" gives "Ma").
            // Two carry 12, of which the upper 8 are data ("TQ==" gives "M").
            if (FPadding == 1)
                Put(FQuantum >> 2, 2);
            else
                Put(FQuantum >> 4, 1);
            FCount = 0;
            FQuantum = 0;
        }
        return;
    }
    if (FPadding > 0)
        throw ESOAPMessageError(u"El contenido base64 sigue después del relleno '='"_s);
    const int value = DecodeChar((unsigned char)c);
    if (value < 0)
        throw ESOAPMessageError(u"El contenido base64 tiene un carácter no válido (código %1)"_s.arg(
            int(static_cast<unsigned char>(c))));
    FQuantum = (FQuantum << 6) | quint32(value);
    if (++FCount == 4) {
        Put(FQuantum, 3);
        FCount = 0;
        FQuantum = 0;
    }
}

// Writes the low bytes of the value, highest first, since FQuantum is built in reading order,
// unlike the table words.
void Base64Decoder::Put(quint32 value, int bytes)
{
    char *out = FOut.data() + FOutLength;
    for (int i = bytes - 1; i >= 0; --i)
        *out++ = char(value >> (8 * i));
    FOutLength += bytes;
    if (FOutLength >= kFlushAt)
        Flush();
}

void Base64Decoder::Flush()
{
    if (FOutLength == 0)
        return;
    FDecoded += FOutLength;
    const qsizetype length = FOutLength;
    // Reset before the callback, so an exception thrown there does not leave the block to be
    // delivered twice. The view is good during the call alone, as the buffer is filled again
    // afterwards.
    FOutLength = 0;
    FOutput(QByteArrayView(FOut.constData(), length));
}

void Base64Decoder::Finish()
{
    if (FCount != 0)
        throw ESOAPMessageError(u"El contenido base64 está incompleto"_s);
    Flush();
}

qint64 Base64Encode(const char *data, qint64 size, char *out)
{
    const auto *in = reinterpret_cast<const unsigned char *>(data);
    char *const start = out;
    qint64 i = 0;
    for (; i + 3 <= size; i += 3) {
        const quint32 x = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        std::memcpy(out, &kEncode.Pairs[2 * (x >> 12)], 2);
        std::memcpy(out + 2, &kEncode.Pairs[2 * (x & 0xFFF)], 2);
        out += 4;
    }
    const qint64 left = size - i;
    if (left > 0) {
        // One byte 4D gives x = 0x4D0000 and "TQ=="; the two bytes 4D 61 give "TWE=".
        const quint32 x = (quint32(in[i]) << 16) | (left == 2 ? quint32(in[i + 1]) << 8 : 0);
        out[0] = kAlphabet[x >> 18];
        out[1] = kAlphabet[(x >> 12) & 63];
        out[2] = left == 2 ? kAlphabet[(x >> 6) & 63] : '=';
        out[3] = '=';
        out += 4;
    }
    return out - start;
}

} // namespace kferrox
