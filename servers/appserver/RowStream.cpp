/*
 * Encodes the rows of an open query as a sequence of byte blocks, in JSON or in binary frames. The
 * caller repeats NextBlock until it returns an empty array; the first call also writes the header,
 * and the one that exhausts the cursor writes the ending and closes the query. The header and row
 * writers only append to FBuffer, which NextBlock then hands over, so memory use follows the block
 * size and not the result size. If NextBlock throws, FailureTail ends the answer instead.
 */
#include "servers/appserver/RowStream.h"

#include "servers/appserver/Database.h"
#include "servers/appserver/QueryCursor.h"
#include "servers/appserver/StatementRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QtEndian>

#include <cstring>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// A threshold, not a maximum: NextBlock tests it before each row, so a block can exceed it by the
// length of its last row.
constexpr qsizetype kBlockBytes = 64 * 1024;
constexpr char kMagic[] = "KFR1";

// The binary encoding's frame tags and type codes (docs/appserver-protocol.md).
constexpr char kFieldsFrame = 'F';
constexpr char kRowFrame = 'R';
constexpr char kEndFrame = 'E';
constexpr char kErrorFrame = 'X';

// The codes are part of the wire format: a new FieldType needs a new number, and the existing ones
// must keep theirs. The return after the switch covers a value outside the enumeration, which is
// sent as a string.
quint8 TypeCode(FieldType type)
{
    switch (type) {
    case FieldType::String:
        return 1;
    case FieldType::SmallInt:
        return 2;
    case FieldType::Integer:
        return 3;
    case FieldType::LargeInt:
        return 4;
    case FieldType::Float:
        return 5;
    case FieldType::DateTime:
        return 6;
    case FieldType::Boolean:
        return 7;
    case FieldType::Memo:
        return 8;
    case FieldType::Blob:
        return 9;
    }
    return 1;
}

void PutU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void PutI64(QByteArray &out, qint64 value)
{
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

// Copies the bit pattern of the double, so it travels as eight little-endian bytes with no
// rounding or text conversion.
void PutF64(QByteArray &out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutI64(out, qint64(bits));
}

// A 32-bit byte length, then the text in UTF-8, written straight into the buffer.
void PutText(QByteArray &out, QStringView text)
{
    // The encoded length is unknown until the text is written, so room is made for the worst case
    // of three bytes per UTF-16 unit, and the length is filled in afterwards. For "año" the buffer
    // grows by 4 + 9 bytes, the encoder writes 4, the length becomes 4 and the 5 spare bytes are
    // cut off.
    const qsizetype at = out.size();
    out.resize(at + 4 + text.size() * 3);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char *const start = out.data() + at + 4;
    char *const end = encoder.appendToBuffer(start, text);
    qToLittleEndian(quint32(end - start), out.data() + at);
    out.truncate(at + 4 + (end - start));
}

void PutBytes(QByteArray &out, const QByteArray &bytes)
{
    PutU32(out, quint32(bytes.size()));
    out.append(bytes);
}

} // namespace

// FColumns must read from FCursor, not from the `cursor` parameter, which has already been moved
// from. This relies on FCursor being declared before FColumns in the class.
RowStream::RowStream(std::unique_ptr<QueryCursor> cursor, RowFormat format, StatementRunner &runner)
    : FCursor(std::move(cursor)), FFormat(format), FRunner(runner),
      FPadFixed(runner.Db().Engine() == SqlEngine::SQLite), FColumns(FCursor->Columns())
{
    // The extra quarter leaves room for the row that crosses the threshold, so it seldom forces a
    // reallocation.
    FBuffer.reserve(kBlockBytes + kBlockBytes / 4);
}

// Defined here because the header only forward-declares QueryCursor, and unique_ptr needs the
// complete type to delete it.
RowStream::~RowStream() = default;

const char *RowStream::ContentType() const
{
    return FFormat == RowFormat::Binary ? kBinaryRowsContentType : kJsonContentType;
}

// Calling it twice is harmless. On an unfinished stream, NextBlock must not follow it, because
// that would use the released cursor.
void RowStream::Close()
{
    FCursor.reset();
}

void RowStream::WriteHeader()
{
    if (FFormat == RowFormat::Binary) {
        // The explicit length leaves out the terminating zero of the literal.
        FBuffer.append(kMagic, 4);
        FBuffer.append(kFieldsFrame);
        PutU32(FBuffer, quint32(FColumns.size()));
        for (const ColumnInfo &column : std::as_const(FColumns)) {
            FBuffer.append(char(TypeCode(column.type)));
            PutU32(FBuffer, quint32(column.type == FieldType::String ? column.size : 0));
            FBuffer.append(char(column.required ? 1 : 0));
            PutText(FBuffer, column.name);
        }
        return;
    }
    QJsonArray fields;
    for (const ColumnInfo &column : std::as_const(FColumns))
        fields.append(QJsonObject{{u"name"_s, column.name},
                                  {u"type"_s, FieldTypeName(column.type)},
                                  {u"size"_s, column.type == FieldType::String ? column.size : 0},
                                  {u"required"_s, column.required}});
    // The object and its "rows" array stay open here; NextBlock writes the closing "]}" when the
    // cursor runs out.
    FBuffer.append(R"({"ok":true,"fields":)");
    FBuffer.append(QJsonDocument(fields).toJson(QJsonDocument::Compact));
    FBuffer.append(R"(,"rows":[)");
}

void RowStream::WriteBinaryRow()
{
    FBuffer.append(kRowFrame);
    for (int i = 0; i < FColumns.size(); ++i) {
        const QVariant &value = FCursor->Value(i);
        const ColumnInfo &column = FColumns.at(i);
        // Each value starts with a presence byte: 0 for null with nothing after it, 1 followed by
        // the value. An empty string therefore stays distinct from null.
        if (value.isNull()) {
            FBuffer.append('\0');
            continue;
        }
        switch (column.type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::LargeInt: {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            FBuffer.append('\1');
            // Text such as "2.6" does not parse as an integer, so it goes through double and is
            // sent as 3.
            PutI64(FBuffer, ok ? n : qRound64(value.toDouble()));
            break;
        }
        case FieldType::Float:
            FBuffer.append('\1');
            PutF64(FBuffer, value.toDouble());
            break;
        case FieldType::DateTime:
            // A value that ReadDateTime cannot interpret is sent as null.
            if (const std::optional<TDateTime> dt = ReadDateTime(value)) {
                FBuffer.append('\1');
                PutF64(FBuffer, dt->Value());
            } else {
                FBuffer.append('\0');
            }
            break;
        case FieldType::Boolean:
            FBuffer.append('\1');
            FBuffer.append(value.toBool() ? '\1' : '\0');
            break;
        case FieldType::Blob:
            FBuffer.append('\1');
            PutBytes(FBuffer, value.toByteArray());
            break;
        case FieldType::String:
            FBuffer.append('\1');
            if (column.fixed && FPadFixed && value.toString().size() < column.size)
                PutText(FBuffer, value.toString().leftJustified(column.size, u' '));
            else
                PutText(FBuffer, value.toString());
            break;
        case FieldType::Memo:
            FBuffer.append('\1');
            PutText(FBuffer, value.toString());
            break;
        }
    }
}

void RowStream::WriteJsonRow()
{
    QJsonArray values;
    for (int i = 0; i < FColumns.size(); ++i)
        values.append(FRunner.WireValue(FCursor->Value(i), FColumns.at(i)));
    // NextBlock increments FRows after the row is written, so the first row sees 0 and gets no
    // leading comma, even when later rows fall in another block.
    if (FRows > 0)
        FBuffer.append(',');
    FBuffer.append(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

QByteArray RowStream::NextBlock()
{
    if (FFinished)
        return {};
    if (!FStarted) {
        // Set before the header is written, so the header can go out only once.
        FStarted = true;
        WriteHeader();
    }
    while (FBuffer.size() < kBlockBytes) {
        if (!FCursor->Next()) {
            if (FFormat == RowFormat::Binary) {
                // The end frame carries the row count, which lets a reader compare it with the
                // rows it received.
                FBuffer.append(kEndFrame);
                PutI64(FBuffer, FRows);
            } else {
                FBuffer.append("]}");
            }
            FFinished = true;
            Close();
            break;
        }
        if (FFormat == RowFormat::Binary)
            WriteBinaryRow();
        else
            WriteJsonRow();
        ++FRows;
    }
    // The move leaves FBuffer in an unspecified state, so it is reassigned before reuse. New space
    // is reserved only if more blocks will follow.
    QByteArray block = std::move(FBuffer);
    FBuffer = QByteArray();
    if (!FFinished)
        FBuffer.reserve(kBlockBytes + kBlockBytes / 4);
    return block;
}

// Marks the stream finished, so a later NextBlock returns empty. If the very first read failed,
// the header is still in FBuffer and goes out ahead of the error frame.
QByteArray RowStream::FailureTail(const QString &kind, const QString &message)
{
    FFinished = true;
    Close();
    if (FFormat != RowFormat::Binary)
        return {};
    // The failure comes between rows: the rows not yet sent go first, whole.
    QByteArray tail = std::move(FBuffer);
    FBuffer = QByteArray();
    tail.append(kErrorFrame);
    PutText(tail, kind);
    PutText(tail, message);
    return tail;
}

} // namespace kferrox::appserver
