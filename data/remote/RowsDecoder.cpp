/*
 * Decodes a stream of frames into field definitions and rows, whatever way the bytes are cut into
 * pieces. Feed joins a split frame in FPending and calls Parse, which runs ParseFrame until the
 * bytes run out; that method checks each frame against FState, which moves from Magic through
 * Fields and Rows to Ended or Failed. A frame that is not whole is decoded again from its first
 * byte later, so the receiver hears of a field list or row once, when it is complete. Finish has
 * to be called after the last Feed, since a server error or a cut answer is raised there.
 */
#include "data/remote/RowsDecoder.h"

#include "core/Errors.h"
#include "data/remote/AppServerHttpClient.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace kferrox {

namespace {

// The array has a fifth byte, the terminating zero, which is not on the wire; the comparison
// therefore covers 4 bytes.
constexpr char kMagic[] = "KFR1";

[[noreturn]] void Malformed(const QString &what)
{
    throw EConvertError(QStringLiteral("Respuesta no válida del servidor de aplicaciones: %1").arg(what));
}

// The type chosen here also decides how ParseRow reads the field's values. A type added here
// without its own case there would be read as text.
TFieldType TypeOfCode(quint8 code)
{
    switch (code) {
    case 1:
        return TFieldType::ftString;
    case 2:
        return TFieldType::ftSmallint;
    case 3:
        return TFieldType::ftInteger;
    case 4:
        return TFieldType::ftLargeint;
    case 5:
        return TFieldType::ftFloat;
    case 6:
        return TFieldType::ftDateTime;
    case 7:
        return TFieldType::ftBoolean;
    case 8:
        return TFieldType::ftMemo;
    case 9:
        return TFieldType::ftBlob;
    default:
        Malformed(QStringLiteral("el tipo de campo %1 no se conoce").arg(code));
    }
}

// Bounds-checked reads from a frame; each returns false when the bytes are not there yet,
// leaving `need` at the bytes the frame must have to go on.
struct Reader {
    const char *Data;
    qsizetype Size;
    // Pos and Need are references, so progress and shortfall reach the caller's variables.
    qsizetype &Pos;
    qsizetype &Need;

    bool Has(qsizetype count)
    {
        if (Size - Pos >= count)
            return true;
        // Counted from the start of the frame, not from Pos: with Pos 5, Size 9 and count 8, only
        // 4 bytes are left and Need becomes 13.
        Need = Pos + count;
        return false;
    }
    bool U8(quint8 &value)
    {
        if (!Has(1))
            return false;
        value = quint8(Data[Pos++]);
        return true;
    }
    bool U32(quint32 &value)
    {
        if (!Has(4))
            return false;
        value = qFromLittleEndian<quint32>(Data + Pos);
        Pos += 4;
        return true;
    }
    bool I64(qint64 &value)
    {
        if (!Has(8))
            return false;
        value = qFromLittleEndian<qint64>(Data + Pos);
        Pos += 8;
        return true;
    }
    bool F64(double &value)
    {
        qint64 bits;
        if (!I64(bits))
            return false;
        // The eight bytes are the bit pattern of the double, so they are copied rather than
        // converted as a number.
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    // A 32-bit length and that many bytes; `bytes` points into the frame.
    bool Chunk(const char *&bytes, quint32 &length)
    {
        const qsizetype start = Pos;
        if (!U32(length))
            return false;
        if (!Has(qsizetype(length))) {
            // Goes back to before the length, so the chunk is either read whole or not at all.
            // Need already covers both parts: a length of 300 read at position 1 asks for 1 + 4 +
            // 300 = 305 bytes.
            Pos = start;
            return false;
        }
        // No copy is made here. The frame may lie in FPending or in the caller's buffer, so users
        // of the pointer must copy the bytes before returning, as Text and ParseRow do.
        bytes = Data + Pos;
        Pos += qsizetype(length);
        return true;
    }
    bool Text(QString &text)
    {
        const char *bytes;
        quint32 length;
        if (!Chunk(bytes, length))
            return false;
        text = QString::fromUtf8(bytes, qsizetype(length));
        return true;
    }
};

// Integers of all widths travel as 64 bits, so the narrower types are range-checked before the
// cast: 40000 for a ftSmallint field raises instead of wrapping to a negative number.
Variant Ordinal(qint64 value, TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
        if (value < -32768 || value > 32767)
            break;
        return Variant::SmallInt(qint16(value));
    case TFieldType::ftInteger:
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            break;
        return Variant(int(value));
    default:
        return Variant(value);
    }
    Malformed(QStringLiteral("el número %1 no cabe en su campo").arg(value));
}

} // namespace

void TRowsDecoder::Feed(const char *data, qsizetype size)
{
    // An empty piece after the end is accepted; a single further byte is an error.
    if (FState == State::Ended || FState == State::Failed) {
        if (size > 0)
            Malformed(QStringLiteral("llegaron datos después del final de las filas"));
        return;
    }
    // A frame begun in an earlier piece: only the bytes it still needs are copied.
    while (!FPending.isEmpty() && size > 0) {
        // An 'E' frame takes 9 bytes, a tag and a 64-bit count. If 5 came first, FNeed is 9 and
        // the next piece gives up 4 bytes here. The minimum of 1 keeps the loop moving.
        const qsizetype take = qMin(size, qMax<qsizetype>(FNeed - FPending.size(), 1));
        FPending.append(data, take);
        data += take;
        size -= take;
        if (FPending.size() < FNeed)
            continue;
        const qsizetype used = Parse(FPending.constData(), FPending.size());
        if (used == 0)
            continue; // FNeed grew: the frame is longer than its first bytes told
        // The frame is whole; a piece holds only one partial frame, so nothing is left over.
        FPending.clear();
    }
    if (size == 0)
        return;
    const qsizetype used = Parse(data, size);
    // The rest is copied because data belongs to the caller; FNeed, set by Parse, tells the next
    // Feed how much to add.
    if (used < size)
        FPending = QByteArray(data + used, size - used);
}

// Stops at the first frame that is not whole and leaves its bytes uncounted. A return of 0 from a
// non-empty buffer thus means that not even one frame was complete.
qsizetype TRowsDecoder::Parse(const char *data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size && FState != State::Ended && FState != State::Failed) {
        qsizetype taken = 0;
        if (!ParseFrame(data + done, size - done, taken)) {
            FNeed = qMax(FNeed, qsizetype(1));
            break;
        }
        done += taken;
    }
    // Catches bytes behind the closing frame within the same piece; Feed catches those in a later
    // one.
    if (done < size && (FState == State::Ended || FState == State::Failed))
        Malformed(QStringLiteral("llegaron datos después del final de las filas"));
    return done;
}

bool TRowsDecoder::ParseFrame(const char *data, qsizetype size, qsizetype &taken)
{
    qsizetype pos = 0;
    // Reset for each attempt, because Has writes it only when bytes are missing.
    FNeed = 0;
    Reader in{data, size, pos, FNeed};
    // The opening mark has no tag byte, so it is handled apart from the other frames.
    if (FState == State::Magic) {
        if (!in.Has(4))
            return false;
        if (std::memcmp(data, kMagic, 4) != 0)
            Malformed(QStringLiteral("las filas no empiezan con su marca"));
        FState = State::Fields;
        taken = 4;
        return true;
    }
    quint8 tag;
    if (!in.U8(tag))
        return false;
    switch (tag) {
    case 'F':
        if (FState != State::Fields)
            Malformed(QStringLiteral("la lista de campos llegó dos veces"));
        if (!ParseFields(data, size, pos))
            return false;
        // The state moves on only after the list was read whole; on an incomplete one it stays at
        // Fields and the retry is accepted.
        FState = State::Rows;
        break;
    case 'R':
        if (FState != State::Rows)
            Malformed(QStringLiteral("llegó una fila antes de la lista de campos"));
        if (!ParseRow(data, size, pos))
            return false;
        break;
    case 'E': {
        qint64 count;
        if (!in.I64(count))
            return false;
        if (FState != State::Rows)
            Malformed(QStringLiteral("las filas terminaron sin lista de campos"));
        // The server's count is compared with the rows delivered, so lost or repeated rows do not
        // pass as a complete answer.
        if (count != FRows)
            Malformed(QStringLiteral("llegaron %1 filas de %2").arg(FRows).arg(count));
        FState = State::Ended;
        break;
    }
    // Accepted before the field list as well as between rows. The error is stored, not raised,
    // until Finish is called.
    case 'X': {
        QString kind, message;
        if (!in.Text(kind) || !in.Text(message))
            return false;
        FErrorKind = kind;
        FErrorMessage = message;
        FState = State::Failed;
        break;
    }
    default:
        Malformed(QStringLiteral("un marco de las filas no se conoce (%1)").arg(tag));
    }
    taken = pos;
    return true;
}

bool TRowsDecoder::ParseFields(const char *data, qsizetype size, qsizetype &pos)
{
    Reader in{data, size, pos, FNeed};
    quint32 count;
    if (!in.U32(count))
        return false;
    // Built in a local list so that an attempt cut short leaves nothing behind and the retry adds
    // no duplicates.
    QList<TFieldDef> fields;
    for (quint32 i = 0; i < count; ++i) {
        quint8 code, required;
        quint32 fieldSize;
        TFieldDef def;
        if (!in.U8(code) || !in.U32(fieldSize) || !in.U8(required) || !in.Text(def.Name))
            return false;
        def.DataType = TypeOfCode(code);
        // The wire size is unsigned and may exceed an int, so 4294967295 becomes 2147483647 rather
        // than a negative size.
        def.Size = int(qMin<quint32>(fieldSize, std::numeric_limits<int>::max()));
        def.Required = required != 0;
        if (def.Name.isEmpty())
            Malformed(QStringLiteral("un campo no tiene nombre"));
        fields.append(def);
    }
    // Kept because row frames carry no types: ParseRow needs this list to know what each value
    // looks like.
    FFields = fields;
    FReceiver.Fields(FFields);
    return true;
}

// Each value is a presence byte, followed by the data if that byte is 1. An ftInteger 7 and then a
// null take 1 + 1 + 8 + 1 = 11 bytes with the tag. With an empty field list a row is its tag
// alone.
bool TRowsDecoder::ParseRow(const char *data, qsizetype size, qsizetype &pos)
{
    Reader in{data, size, pos, FNeed};
    // Starts empty on each attempt, so values decoded from an incomplete row are dropped and read
    // again.
    VariantArray values;
    values.reserve(FFields.size());
    for (const TFieldDef &field : std::as_const(FFields)) {
        quint8 present;
        if (!in.U8(present))
            return false;
        if (present == 0) {
            values.append(Variant::Null());
            continue;
        }
        if (present != 1)
            Malformed(QStringLiteral("un valor de fila no dice si es nulo"));
        switch (field.DataType) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint: {
            qint64 n;
            if (!in.I64(n))
                return false;
            values.append(Ordinal(n, field.DataType));
            break;
        }
        case TFieldType::ftFloat:
        case TFieldType::ftDateTime: {
            double d;
            if (!in.F64(d))
                return false;
            values.append(field.DataType == TFieldType::ftFloat ? Variant(d) : Variant(TDateTime(d)));
            break;
        }
        case TFieldType::ftBoolean: {
            quint8 b;
            if (!in.U8(b))
                return false;
            values.append(Variant(b != 0));
            break;
        }
        case TFieldType::ftBlob: {
            const char *bytes;
            quint32 length;
            if (!in.Chunk(bytes, length))
                return false;
            // This constructor copies the bytes, so the value outlives the frame.
            values.append(Variant(QByteArray(bytes, qsizetype(length))));
            break;
        }
        // Covers ftString and ftMemo, the remaining types that TypeOfCode can return.
        default: {
            QString text;
            if (!in.Text(text))
                return false;
            values.append(Variant(text));
        }
        }
    }
    // Counted before the hand-over, so the total includes a row whose receiver raises.
    ++FRows;
    FReceiver.Row(std::move(values));
    return true;
}

void TRowsDecoder::Finish() const
{
    // Tested first, because a failed answer is not Ended either and would otherwise be reported as
    // cut off. RaiseWireError does not return.
    if (FState == State::Failed)
        RaiseWireError(FErrorKind, FErrorMessage);
    if (FState != State::Ended)
        throw EInOutError(
            QStringLiteral("La respuesta del servidor de aplicaciones se cortó antes de su final "
                           "(%1 filas recibidas). Vuelva a intentarlo; si se repite, revise "
                           "la red y el registro del servidor.")
                .arg(FRows));
}

} // namespace kferrox
