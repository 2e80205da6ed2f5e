#include "soap/Base64Stream.h"

#include "soap/SoapErrors.h"

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {
constexpr qsizetype kFlushAt = 64 * 1024;

int DecodeChar(char c)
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
} // namespace

Base64Decoder::Base64Decoder(std::function<void(QByteArrayView)> output) : FOutput(std::move(output))
{
    FOut.reserve(kFlushAt + 3);
}

void Base64Decoder::Feed(QByteArrayView text)
{
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        if (c == '=') {
            // Padding completes a quantum of two or three characters.
            if (FCount < 2)
                throw ESOAPMessageError(u"El contenido base64 tiene un relleno '=' fuera de lugar"_s);
            ++FPadding;
            ++FCount;
            if (FCount == 4) {
                if (FPadding == 1) {
                    FOut += char(FQuantum >> 10);
                    FOut += char(FQuantum >> 2);
                } else {
                    FOut += char(FQuantum >> 4);
                }
                FCount = 0;
                FQuantum = 0;
            }
            continue;
        }
        if (FPadding > 0)
            throw ESOAPMessageError(u"El contenido base64 sigue después del relleno '='"_s);
        const int value = DecodeChar(c);
        if (value < 0)
            throw ESOAPMessageError(u"El contenido base64 tiene un carácter no válido (código %1)"_s.arg(
                int(static_cast<unsigned char>(c))));
        FQuantum = (FQuantum << 6) | quint32(value);
        if (++FCount == 4) {
            FOut += char(FQuantum >> 16);
            FOut += char(FQuantum >> 8);
            FOut += char(FQuantum);
            FCount = 0;
            FQuantum = 0;
            if (FOut.size() >= kFlushAt)
                Flush();
        }
    }
}

void Base64Decoder::Flush()
{
    if (FOut.isEmpty())
        return;
    FDecoded += FOut.size();
    FOutput(FOut);
    FOut.resize(0);
}

void Base64Decoder::Finish()
{
    if (FCount != 0)
        throw ESOAPMessageError(u"El contenido base64 está incompleto"_s);
    Flush();
}

} // namespace kferrox
