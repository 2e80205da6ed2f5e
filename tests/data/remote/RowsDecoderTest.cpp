// The binary row encoding as the client reads it: the bytes written here by hand follow
// docs/appserver-protocol.md, so a change of the format on either side shows.
#include "data/remote/RowsDecoder.h"
#include "core/Errors.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Keeps what the decoder hands over, in order. Rows arrive while bytes are still being fed, so a
// test can see what was delivered before an error.
struct Collected : TPacketReceiver {
    QList<TFieldDef> FieldDefs;
    QList<VariantArray> Rows;
    void Fields(const QList<TFieldDef> &fields) override { FieldDefs = fields; }
    void Row(VariantArray &&values) override { Rows.append(std::move(values)); }
};

// Builds an answer byte by byte. Each method appends and returns the object, so a chain of calls
// reads in the order of the wire.
class Bytes {
public:
    Bytes &Tag(char c) { return U8(quint8(c)); }
    Bytes &U8(quint8 v)
    {
        FData.append(char(v));
        return *this;
    }
    Bytes &U32(quint32 v)
    {
        char b[4];
        // Puts the lowest byte first whatever the host's order: 9 becomes 09 00 00 00.
        qToLittleEndian(v, b);
        FData.append(b, 4);
        return *this;
    }
    Bytes &I64(qint64 v)
    {
        char b[8];
        qToLittleEndian(v, b);
        FData.append(b, 8);
        return *this;
    }
    Bytes &F64(double v)
    {
        qint64 bits;
        // Copies the bit pattern; a cast would convert the number and lose the .25 of 79512345.25.
        std::memcpy(&bits, &v, 8);
        return I64(bits);
    }
    Bytes &Text(const QString &text) { return Chunk(text.toUtf8()); }
    // Writes a length of four bytes and then the content. The length counts bytes, not characters:
    // "MGÓMEZ  " has 8 characters but is sent with length 9, as Ó takes two bytes in UTF-8.
    Bytes &Chunk(const QByteArray &bytes)
    {
        U32(quint32(bytes.size()));
        FData.append(bytes);
        return *this;
    }
    Bytes &Field(quint8 code, quint32 size, bool required, const QString &name)
    {
        return U8(code).U32(size).U8(required ? 1 : 0).Text(name);
    }
    const QByteArray &Data() const { return FData; }

private:
    QByteArray FData;
};

// The length is given because the data starts with a zero byte, where a constructor without it
// would stop.
const QByteArray kBlob("\x00\x01\xff\r\n", 5);

// Every type of the encoding, a row of values and a row of nulls.
Bytes Header()
{
    Bytes b;
    // The four letters of the format's mark come first, then the field frame 'F' with the number
    // of fields, which must agree with the Field calls below.
    b.Tag('K').Tag('F').Tag('R').Tag('1').Tag('F').U32(9);
    b.Field(1, 8, true, u"ACT_USUA"_s).Field(2, 0, true, u"COD_EMPR"_s).Field(3, 0, false, u"NUM_CONS"_s);
    b.Field(4, 0, false, u"RMT_LOGP"_s).Field(5, 0, false, u"COD_EMPL"_s).Field(6, 0, false, u"ACT_HORA"_s);
    b.Field(7, 0, false, u"IND_ACTI"_s).Field(8, 0, false, u"OBS_ERVA"_s).Field(9, 0, false, u"BMP_REPO"_s);
    return b;
}

// A row is 'R' and then, in field order, a byte 1 followed by the value. Integers of every width
// take eight bytes. 9007199254740993 is 2^53 + 1, which a double cannot hold, so a decoder that
// went through one would be caught.
Bytes &ValueRow(Bytes &b)
{
    b.Tag('R').U8(1).Text(u"MGÓMEZ  "_s).U8(1).I64(-3).U8(1).I64(2147483647).U8(1).I64(9007199254740993LL);
    b.U8(1).F64(79512345.25).U8(1).F64(45366.75).U8(1).U8(1).U8(1).Text(u"línea 1\r\nlínea 2"_s);
    return b.U8(1).Chunk(kBlob);
}

// A null is a single byte 0 with no value after it, so this row takes ten bytes in all.
Bytes &NullRow(Bytes &b)
{
    b.Tag('R');
    for (int i = 0; i < 9; ++i)
        b.U8(0);
    return b;
}

QByteArray WholeAnswer()
{
    Bytes b = Header();
    ValueRow(b);
    NullRow(b);
    ValueRow(b);
    // The end frame repeats the number of rows, which lets the decoder notice a lost one.
    return b.Tag('E').I64(3).Data();
}

// An ASSERT here leaves this function but not its caller; the split test therefore wraps the call
// in ASSERT_NO_FATAL_FAILURE to stop at the first bad split.
void ExpectDecoded(const Collected &got)
{
    ASSERT_EQ(got.FieldDefs.size(), 9);
    EXPECT_EQ(got.FieldDefs[0].Name, u"ACT_USUA"_s);
    EXPECT_EQ(got.FieldDefs[0].DataType, TFieldType::ftString);
    EXPECT_EQ(got.FieldDefs[0].Size, 8);
    EXPECT_TRUE(got.FieldDefs[1].Required);
    EXPECT_EQ(got.FieldDefs[8].DataType, TFieldType::ftBlob);
    ASSERT_EQ(got.Rows.size(), 3);
    const VariantArray &row = got.Rows[0];
    // The trailing spaces must survive decoding.
    EXPECT_EQ(row[0], Variant(u"MGÓMEZ  "_s));
    EXPECT_EQ(row[1], Variant::SmallInt(-3));
    EXPECT_EQ(row[2], Variant(2147483647));
    EXPECT_EQ(row[3], Variant(qint64(9007199254740993LL)));
    EXPECT_EQ(row[4], Variant(79512345.25));
    EXPECT_EQ(row[5], Variant(TDateTime(45366.75)));
    EXPECT_EQ(row[6], Variant(true));
    EXPECT_EQ(row[7], Variant(u"línea 1\r\nlínea 2"_s));
    EXPECT_EQ(row[8], Variant(kBlob));
    for (const Variant &v : got.Rows[1])
        EXPECT_TRUE(v.IsNull());
    // The row after the nulls must equal the first, so nothing of the null row may linger in the
    // decoder.
    EXPECT_EQ(got.Rows[2], got.Rows[0]);
}

TEST(RowsDecoder, DecodesTheSameWhereverTheBytesAreSplit)
{
    const QByteArray answer = WholeAnswer();
    // Feeds the answer in three pieces. The first cut visits every position and the second moves
    // on from it in steps of 7, so pieces may be empty and cuts fall inside lengths, numbers and
    // UTF-8 characters.
    for (qsizetype first = 0; first <= answer.size(); ++first) {
        for (qsizetype second = first; second <= answer.size(); second += 7) {
            Collected got;
            TRowsDecoder decoder(got);
            decoder.Feed(answer.constData(), first);
            decoder.Feed(answer.constData() + first, second - first);
            decoder.Feed(answer.constData() + second, answer.size() - second);
            ASSERT_NO_THROW(decoder.Finish()) << "split at " << first << " and " << second;
            ASSERT_NO_FATAL_FAILURE(ExpectDecoded(got)) << "split at " << first << " and " << second;
        }
    }
    Collected got;
    TRowsDecoder decoder(got);
    // One byte at a time, so each value longer than a byte arrives in parts.
    for (const char c : answer)
        decoder.Feed(&c, 1);
    decoder.Finish();
    ExpectDecoded(got);
}

TEST(RowsDecoder, AnErrorAfterRowsIsRaisedNotAShortResult)
{
    Bytes b = Header();
    ValueRow(b);
    // The error frame carries a kind and a message; the kind "database" selects EDatabaseError.
    b.Tag('X').Text(u"database"_s).Text(u"integer overflow"_s);
    Collected got;
    TRowsDecoder decoder(got);
    decoder.Feed(b.Data().constData(), b.Data().size());
    // Feeding does not raise: the row before the error has been delivered, and the error waits for
    // Finish. A caller that left Finish out would take the rows for a complete result.
    EXPECT_EQ(got.Rows.size(), 1);
    try {
        decoder.Finish();
        ADD_FAILURE() << "an answer that ended in an error did not raise";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), u"integer overflow"_s);
    }
}

TEST(RowsDecoder, AnAnswerCutBeforeItsEndRaises)
{
    const QByteArray answer = WholeAnswer();
    // The cuts leave nothing, part of the opening mark, the fields without rows, the rows without
    // the end frame (one tag and eight bytes of count, hence 9), and an end frame short of its
    // last byte. A cut answer raises EInOutError, unlike the malformed ones below.
    for (const qsizetype cut :
         {qsizetype(0), qsizetype(3), Header().Data().size(), answer.size() - 9, answer.size() - 1}) {
        Collected got;
        TRowsDecoder decoder(got);
        decoder.Feed(answer.constData(), cut);
        EXPECT_THROW(decoder.Finish(), EInOutError) << "cut at " << cut;
    }
}

TEST(RowsDecoder, MalformedAnswersAreRefused)
{
    const QByteArray whole = WholeAnswer();
    QByteArray wrongCount = whole;
    // The count fills the last eight bytes with its lowest byte first, so this position turns 3
    // into 4.
    wrongCount[wrongCount.size() - 8] = 4; // the end frame counts 4 rows
    QByteArray badMagic = whole;
    badMagic[3] = '2';
    QByteArray unknownFrame = Header().Data();
    unknownFrame.append('Z');
    QByteArray smallintTooLarge = Header().Data();
    // The second field is a smallint, whose largest value is 32767; 40000 fits the eight bytes
    // sent but not the type.
    smallintTooLarge.append(Bytes().Tag('R').U8(0).U8(1).I64(40000).Data());
    const QByteArray trailing = whole + "x";
    for (const QByteArray &bytes : {wrongCount, badMagic, unknownFrame, smallintTooLarge, trailing}) {
        Collected got;
        TRowsDecoder decoder(got);
        // Both calls stand in one block, as the error may come from either, depending on where the
        // fault is noticed.
        EXPECT_THROW(
            {
                decoder.Feed(bytes.constData(), bytes.size());
                decoder.Finish();
            },
            EConvertError)
            << bytes.toHex().toStdString();
    }
}

} // namespace
