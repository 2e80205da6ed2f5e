/*
 * Checks the streaming Base64 decoder, the encoder and the byte source that mixes markup with
 * encoded data, using Qt's toBase64() as the reference. Inputs come from a repeatable generator
 * and are fed or read in pieces of many sizes, because state carried from one piece to the next is
 * where a stream can go wrong. Refused inputs must raise ESOAPMessageError, whichever call notices
 * them.
 */
#include "soap/Base64Stream.h"
#include "soap/SoapByteSource.h"
#include "soap/SoapErrors.h"

#include <gtest/gtest.h>

namespace kferrox {
namespace {

// A xorshift generator seeded from the size: the same size gives the same bytes on each run, so a
// failure can be repeated. The seed must not be zero, or the state would stay zero for good.
QByteArray Pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2463534242u + quint32(size);
    for (char &c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = char(state);
    }
    return bytes;
}

// Feeds the text in pieces of chunk characters, the last one shorter: 8 characters with chunk 5 go
// in as 5 and 3. The chunk must be positive or the loop would not advance. Finish() comes before
// the checks because it ends the input.
QByteArray Decode(const QByteArray &text, qsizetype chunk)
{
    QByteArray out;
    Base64Decoder decoder([&out](QByteArrayView bytes) { out.append(bytes); });
    for (qsizetype at = 0; at < text.size(); at += chunk)
        decoder.Feed(QByteArrayView(text).sliced(at, qMin(chunk, text.size() - at)));
    decoder.Finish();
    EXPECT_EQ(decoder.DecodedSize(), out.size());
    return out;
}

// Every size of the last quantum, and sizes around the decoder's 256 KiB output blocks, in
// pieces that cut quanta anywhere.
TEST(Base64Decoder, DecodesOddSizesInAnyPieces)
{
    QList<qsizetype> sizes;
    for (qsizetype size = 0; size <= 70; ++size)
        sizes.append(size);
    // One byte below a block, exactly one, one above, and three blocks plus 2 bytes. Divided by 3
    // they leave 0, 1, 2 and 2, so each form of padding occurs at these sizes too.
    sizes.append({256 * 1024 - 1, 256 * 1024, 256 * 1024 + 1, 3 * 256 * 1024 + 2});
    for (const qsizetype size : sizes) {
        const QByteArray raw = Pattern(size);
        const QByteArray text = raw.toBase64();
        // The last chunk size passes the whole text in one call; its + 1 keeps it positive when
        // the text is empty.
        for (const qsizetype chunk :
             {qsizetype(1), qsizetype(3), qsizetype(5), qsizetype(4096), text.size() + 1})
            ASSERT_EQ(Decode(text, qMax<qsizetype>(chunk, 1)), raw) << "size " << size << " chunk " << chunk;
    }
}

TEST(Base64Decoder, SkipsLineBreaksAndSpaces)
{
    const QByteArray raw = Pattern(100000);
    const QByteArray text = raw.toBase64();
    QByteArray wrapped; // MIME style: 76 characters and CRLF
    for (qsizetype at = 0; at < text.size(); at += 76)
        wrapped += text.mid(at, 76) + "\r\n";
    QByteArray spaced; // split anywhere, even inside a quantum and before the padding
    // 7 is not a multiple of 4, so the cuts move through the quantum from one piece to the next.
    for (qsizetype at = 0; at < text.size(); at += 7)
        spaced += text.mid(at, 7) + (at % 2 ? " " : "\t\n ");
    const QByteArray indented = QByteArray("\n    ") + text + "\n  ";
    const QByteArray *inputs[] = {&wrapped, &spaced, &indented};
    for (const QByteArray *input : inputs) {
        for (const qsizetype chunk : {qsizetype(1), qsizetype(77), qsizetype(65536)})
            EXPECT_EQ(Decode(*input, chunk), raw) << chunk;
    }
    EXPECT_EQ(Decode("QU I=\n", 2), QByteArray("AB"));
    EXPECT_EQ(Decode("QQ= =", 1), QByteArray("A"));
}

TEST(Base64Decoder, RefusesWhatIsNotBase64)
{
    const struct {
        const char *Name;
        QByteArray Text;
    } cases[] = {
        {"character outside the alphabet", "QUJD*EVG"},
        {"url-safe alphabet", "QUJD-_VG"},
        {"byte above 127", "QUJD\xc3\xb1VG"},
        {"padding too early", "Q=JD"},
        {"data after the padding", "QUI=QUJD"},
        {"cut quantum", "QUJDR"},
        {"lone padding", "===="},
    };
    for (const auto &c : cases) {
        // One character at a time makes the decoder carry its state between calls; 64 gives it
        // each text whole. "QUJDR" can be refused only at Finish(), since until then more
        // characters could follow.
        for (const qsizetype chunk : {qsizetype(1), qsizetype(64)}) {
            try {
                Decode(c.Text, chunk);
                ADD_FAILURE() << c.Name << ": accepted";
            } catch (const ESOAPMessageError &) {
            }
        }
    }
}

TEST(Base64Encode, MatchesTheStandardEncoding)
{
    for (qsizetype size = 0; size <= 100; ++size) {
        const QByteArray raw = Pattern(size);
        QByteArray text(qsizetype(Base64EncodedLength(size)), Qt::Uninitialized);
        // The returned count must fill the buffer sized by Base64EncodedLength exactly: 4 bytes
        // need 8 characters, and 0 bytes need none.
        ASSERT_EQ(Base64Encode(raw.constData(), size, text.data()), text.size());
        EXPECT_EQ(text, raw.toBase64()) << size;
    }
}

// A body read in buffers of any size gives the same bytes: whole quanta go straight to the
// reader's buffer, the rest through the source's own.
TEST(SoapByteSource, ReadsTheSameBytesInAnyBufferSize)
{
    const QByteArray first = Pattern(70001);
    const QByteArray second = Pattern(2);
    SoapByteSource source;
    source.AppendMarkup("<a>");
    source.AppendBase64(first);
    source.AppendMarkup("</a><b>");
    source.AppendBase64(second);
    source.AppendMarkup("</b>");
    const QByteArray expected = "<a>" + first.toBase64() + "</a><b>" + second.toBase64() + "</b>";
    ASSERT_EQ(source.Size(), expected.size());
    // 1, 2 and 3 are smaller than a quantum, so it has to be split between reads, while 1 << 20
    // holds the whole body of 93354 bytes. Rewind() lets one source serve all the sizes.
    for (const qint64 bufferSize : {1, 2, 3, 5, 4095, 65536, 1 << 20}) {
        source.Rewind();
        QByteArray all;
        QByteArray buffer(bufferSize, Qt::Uninitialized);
        qint64 count;
        while ((count = source.Read(buffer.data(), bufferSize)) > 0)
            all.append(buffer.constData(), count);
        // The loop also stops on a negative count, so this confirms that the data really ran out.
        EXPECT_TRUE(source.AtEnd());
        EXPECT_EQ(all, expected) << bufferSize;
    }
}

} // namespace
} // namespace kferrox
