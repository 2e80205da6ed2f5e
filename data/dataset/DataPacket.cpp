/*
 * Writes a dataset's fields and rows, with their change-log states, as an XML data packet and
 * reads such a packet back. Both directions share the type table, the row-state numbers and
 * EncodeName, so a change to one of these affects writer and reader together. Field definitions
 * come before rows because row attributes are matched to columns by the encoded field name. A
 * modified record travels as two neighbouring rows, original then modified, which the reader joins
 * again. Input that cannot be read raises EDatabaseError.
 */
#include "data/dataset/DataPacket.h"

#include "core/Errors.h"
#include "core/TDateTime.h"
#include "data/dataset/FieldValue.h"

#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Row states as the packet writes them.
constexpr int kOriginal = 1;
constexpr int kDeleted = 2;
constexpr int kInserted = 4;
// A row with this state must come directly after its kOriginal row; the reader rejects the pair
// otherwise.
constexpr int kModified = 8;

struct TypeName {
    TFieldType Type;
    const char16_t *FieldType;
    const char16_t *SubType; // may be empty
};

// The writer searches by Type, the reader by the two texts, so each pair of texts must stay
// unique. A row with an empty SubType is also the reader's fallback for a subtype it does not
// know: "r8" with an unknown subtype becomes ftFloat. "bin.hex" has no such row, so there an
// unknown subtype is an error.
constexpr TypeName kTypes[] = {
    {TFieldType::ftString, u"string", u""},
    {TFieldType::ftFixedChar, u"string", u"FixedChar"},
    {TFieldType::ftWideString, u"string.uni", u""},
    {TFieldType::ftSmallint, u"i2", u""},
    {TFieldType::ftInteger, u"i4", u""},
    {TFieldType::ftAutoInc, u"i4", u"Autoinc"},
    {TFieldType::ftLargeint, u"i8", u""},
    {TFieldType::ftBoolean, u"boolean", u""},
    {TFieldType::ftFloat, u"r8", u""},
    {TFieldType::ftCurrency, u"r8", u"Money"},
    {TFieldType::ftDate, u"date", u""},
    {TFieldType::ftTime, u"time", u""},
    {TFieldType::ftDateTime, u"dateTime", u""},
    {TFieldType::ftMemo, u"bin.hex", u"Text"},
    {TFieldType::ftWideMemo, u"bin.hex", u"WideText"},
    {TFieldType::ftBlob, u"bin.hex", u"Binary"},
};

// ASCII letters only, so an accented letter in a field name is escaped: "ñ" becomes "_x00F1_".
bool IsNameStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

// Field names that are not XML names (a blank, a parenthesis) travel as "_xHHHH_".
QString EncodeName(const QString &name)
{
    QString out;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Digits, hyphens and points may not start an XML name, so "1st" becomes "_x0031_st" while
        // "A1" stays as it is.
        const bool ok = IsNameStart(c) || (i > 0 && (c.isDigit() || c == u'-' || c == u'.'));
        // A name that itself contains "_x" has that underscore escaped, giving "_x005F_x", so that
        // it cannot be mistaken for an escape.
        const bool looksEncoded = c == u'_' && name.mid(i, 2) == u"_x";
        if (ok && !looksEncoded)
            out += c;
        else
            out += u"_x"_s + QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper() + u'_';
    }
    return out;
}

// Pads with zeros but does not cut: Pad(7, 2) gives "07" and Pad(123, 2) gives "123".
QString Pad(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString DateText(TDateTime value)
{
    int y, m, d;
    value.DecodeDate(y, m, d);
    return Pad(y, 4) + Pad(m, 2) + Pad(d, 2);
}

// Milliseconds follow the seconds without a separator: 14:05:09 and 30 ms give "14:05:09030", the
// form ParseTime expects.
QString TimeText(TDateTime value)
{
    int h, n, s, ms;
    value.DecodeTime(h, n, s, ms);
    return Pad(h, 2) + u':' + Pad(n, 2) + u':' + Pad(s, 2) + Pad(ms, 3);
}

// WriteRow skips Empty and Null before calling this, so the conversions here do not meet them.
QString ValueText(const Variant &value, TFieldType type)
{
    switch (type) {
    case TFieldType::ftBoolean:
        return value.ToBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        // The shortest text that reads back as the same double, so 0.1 is written as "0.1" and no
        // precision is lost.
        return QString::number(value.ToDouble(), 'g', QLocale::FloatingPointShortest);
    case TFieldType::ftDate:
        return DateText(value.ToDateTime());
    case TFieldType::ftTime:
        return TimeText(value.ToDateTime());
    case TFieldType::ftDateTime:
        return DateText(value.ToDateTime()) + u'T' + TimeText(value.ToDateTime());
    case TFieldType::ftBlob:
        return QString::fromLatin1(value.ToBytes().toBase64());
    default:
        // Memos also end here and travel as plain text, although their field type is "bin.hex";
        // only ftBlob uses base64.
        return value.ToString();
    }
}

std::optional<TDateTime> ParseDate(QStringView text)
{
    if (text.size() != 8)
        return std::nullopt;
    bool y, m, d;
    const int year = text.mid(0, 4).toInt(&y), month = text.mid(4, 2).toInt(&m),
              day = text.mid(6, 2).toInt(&d);
    // The calendar check comes before EncodeDate, so "20230229" gives nothing instead of reaching
    // it.
    if (!y || !m || !d || !QDate::isValid(year, month, day))
        return std::nullopt;
    return TDateTime::EncodeDate(year, month, day);
}

std::optional<TDateTime> ParseTime(QStringView text)
{
    // hh:nn:ss followed by optional milliseconds.
    if (text.size() < 8 || text.at(2) != u':' || text.at(5) != u':')
        return std::nullopt;
    // okMs starts true because the milliseconds may be absent; the other flags are set by their
    // own conversions.
    bool okH, okN, okS, okMs = true;
    const int h = text.mid(0, 2).toInt(&okH), n = text.mid(3, 2).toInt(&okN), s = text.mid(6, 2).toInt(&okS);
    // What follows the seconds is read as a whole number of milliseconds, not as a decimal
    // fraction: "030" and "30" both mean 30 ms.
    const int ms = text.size() > 8 ? text.mid(8).toInt(&okMs) : 0;
    if (!okH || !okN || !okS || !okMs || h > 23 || n > 59 || s > 59 || ms > 999)
        return std::nullopt;
    return TDateTime::EncodeTime(h, n, s, ms);
}

// A case that cannot read its text breaks out of the switch, so bad values share the one error at
// the end, which names the text, the field and its type.
Variant ParseValue(const QString &text, const TFieldDef &field)
{
    std::optional<TDateTime> date, time;
    switch (field.DataType) {
    case TFieldType::ftBoolean:
        if (text.compare(u"TRUE", Qt::CaseInsensitive) == 0)
            return Variant(true);
        if (text.compare(u"FALSE", Qt::CaseInsensitive) == 0)
            return Variant(false);
        break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (ok)
            return Variant(v);
        break;
    }
    case TFieldType::ftDate:
        if ((date = ParseDate(text)))
            return Variant(*date);
        break;
    case TFieldType::ftTime:
        if ((time = ParseTime(text)))
            return Variant(*time);
        break;
    case TFieldType::ftDateTime: {
        const qsizetype t = text.indexOf(u'T');
        date = ParseDate(QStringView(text).left(t < 0 ? text.size() : t));
        // Text without a "T" is a date alone and gets a zero time, which means midnight.
        time = t < 0 ? std::optional<TDateTime>(TDateTime()) : ParseTime(QStringView(text).mid(t + 1));
        // Before day zero the day number is negative and the time still counts as a positive
        // fraction, so it is subtracted: day -2 at 06:00 is -2.25, whereas adding would give
        // -1.75, a different day.
        if (date && time)
            return Variant(TDateTime(date->Value() + (date->Value() < 0 ? -time->Value() : time->Value())));
        break;
    }
    case TFieldType::ftBlob: {
        auto decoded =
            QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            return Variant(*decoded);
        break;
    }
    default:
        try {
            // An Exception from the conversion is caught so that the caller sees the same
            // EDatabaseError as for the other types.
            return CoerceValue(Variant(text), field.DataType, 0, field.Name);
        } catch (const Exception &) {
            break;
        }
    }
    throw EDatabaseError(QStringLiteral("Paquete de datos no válido: '%1' no es un valor del campo %2 (%3)")
                             .arg(text, field.Name, FieldTypeName(field.DataType)));
}

void WriteRow(QXmlStreamWriter &xml, const TDataPacket &packet, const QStringList &names,
              const VariantArray &values, int rowState)
{
    xml.writeStartElement(u"ROW"_s);
    // State 0 is left unwritten; the reader takes a missing RowState as 0, an unmodified row.
    if (rowState != 0)
        xml.writeAttribute(u"RowState"_s, QString::number(rowState));
    for (qsizetype f = 0; f < packet.Fields.size(); ++f) {
        // value() gives an Empty variant past the end, so a row shorter than the field list is
        // allowed and its missing columns are left out.
        const Variant &v = values.value(f);
        // A missing attribute reads back as Null, so Empty and Null are no longer distinct after a
        // round trip. An empty string is still written, as an attribute with no text.
        if (!v.IsEmptyOrNull())
            xml.writeAttribute(names.at(f), ValueText(v, packet.Fields.at(f).DataType));
    }
    xml.writeEndElement();
}

} // namespace

QString WriteDataPacket(const TDataPacket &packet)
{
    QString out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument(u"1.0"_s, true);
    xml.writeStartElement(u"DATAPACKET"_s);
    xml.writeAttribute(u"Version"_s, u"2.0"_s);
    xml.writeStartElement(u"METADATA"_s);
    xml.writeStartElement(u"FIELDS"_s);
    // Runs parallel to packet.Fields, so WriteRow can use one index for the attribute name and the
    // type.
    QStringList names;
    for (const TFieldDef &field : packet.Fields) {
        names.append(EncodeName(field.Name));
        // ftUnknown is not in the table; it is written as plain "string" and therefore reads back
        // as ftString.
        const auto type = std::find_if(std::begin(kTypes), std::end(kTypes),
                                       [&](const TypeName &t) { return t.Type == field.DataType; });
        xml.writeStartElement(u"FIELD"_s);
        // Written only when encoding changed the name: "Unit Price" gets the fieldname
        // "Unit_x0020_Price", while attrname keeps the real name.
        if (names.last() != field.Name)
            xml.writeAttribute(u"fieldname"_s, names.last());
        xml.writeAttribute(u"attrname"_s, field.Name);
        xml.writeAttribute(u"fieldtype"_s,
                           type == std::end(kTypes) ? u"string"_s : QString::fromUtf16(type->FieldType));
        if (type != std::end(kTypes) && type->SubType[0] != 0)
            xml.writeAttribute(u"SUBTYPE"_s, QString::fromUtf16(type->SubType));
        if (IsTextType(field.DataType) && field.Size > 0 && field.DataType != TFieldType::ftMemo &&
            field.DataType != TFieldType::ftWideMemo)
            xml.writeAttribute(u"WIDTH"_s, QString::number(field.Size));
        if (field.Required)
            xml.writeAttribute(u"required"_s, u"true"_s);
        xml.writeEndElement();
    }
    xml.writeEndElement(); // FIELDS
    xml.writeEndElement(); // METADATA
    xml.writeStartElement(u"ROWDATA"_s);
    for (const TPacketRow &row : packet.Rows) {
        switch (row.Status) {
        case TUpdateStatus::usUnmodified:
            WriteRow(xml, packet, names, row.Values, 0);
            break;
        // The order matters: the reader accepts a kModified row only directly after its kOriginal
        // row.
        case TUpdateStatus::usModified:
            WriteRow(xml, packet, names, row.Original, kOriginal);
            WriteRow(xml, packet, names, row.Values, kModified);
            break;
        case TUpdateStatus::usInserted:
            WriteRow(xml, packet, names, row.Values, kInserted);
            break;
        // Only Values is written for a deleted row, so anything in Original does not travel.
        case TUpdateStatus::usDeleted:
            WriteRow(xml, packet, names, row.Values, kDeleted);
            break;
        }
    }
    xml.writeEndElement(); // ROWDATA
    xml.writeEndElement(); // DATAPACKET
    xml.writeEndDocument();
    return out;
}

TDataPacket ReadDataPacket(const QString &text)
{
    QXmlStreamReader xml(text);
    TDataPacket packet;
    QHash<QString, int> columnOf; // attribute name -> field position
    bool sawPacket = false;
    // True while the last entry of packet.Rows has its Original but still waits for its new
    // Values.
    bool pendingOriginal = false;
    // Always throws, so the code after a failed check may rely on the condition it tested.
    auto fail = [&](const QString &what) -> void {
        throw EDatabaseError(QStringLiteral("Paquete de datos no válido (línea %1, columna %2): %3")
                                 .arg(xml.lineNumber())
                                 .arg(xml.columnNumber())
                                 .arg(what));
    };
    while (!xml.atEnd()) {
        // Only element starts matter, and names not handled below are passed over. A parse error
        // ends the loop and is reported after it.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        const QXmlStreamAttributes attrs = xml.attributes();
        if (name == u"DATAPACKET") {
            sawPacket = true;
        } else if (name == u"FIELD") {
            TFieldDef field;
            field.Name = attrs.value(QStringLiteral("attrname")).toString();
            if (field.Name.isEmpty())
                fail(u"un campo no tiene attrname"_s);
            const QStringView fieldType = attrs.value(QStringLiteral("fieldtype"));
            const QStringView subType = attrs.value(QStringLiteral("SUBTYPE"));
            const TypeName *match = nullptr;
            for (const TypeName &t : kTypes)
                if (fieldType == QStringView(t.FieldType) && subType == QStringView(t.SubType))
                    match = &t;
            // No exact pair was found, so the subtype is ignored and the plain entry for the same
            // fieldtype is used.
            if (!match)
                for (const TypeName &t : kTypes)
                    if (fieldType == QStringView(t.FieldType) && t.SubType[0] == 0)
                        match = &t;
            if (!match)
                fail(QStringLiteral("el tipo '%1' del campo %2 no se conoce")
                         .arg(fieldType.toString(), field.Name));
            field.DataType = match->Type;
            // A missing WIDTH gives 0, the same size for which the writer leaves the attribute
            // out.
            field.Size = attrs.value(QStringLiteral("WIDTH")).toInt();
            field.Required =
                attrs.value(QStringLiteral("required")).compare(u"true", Qt::CaseInsensitive) == 0;
            // Without a fieldname the key is encoded from attrname, as the writer does for its row
            // attributes.
            const QString attrName = attrs.hasAttribute(QStringLiteral("fieldname"))
                                         ? attrs.value(QStringLiteral("fieldname")).toString()
                                         : EncodeName(field.Name);
            // The size before the append is the new field's index, so this line must stay ahead of
            // it.
            columnOf.insert(attrName, int(packet.Fields.size()));
            packet.Fields.append(field);
        } else if (name == u"ROW") {
            if (!sawPacket)
                fail(u"falta el elemento DATAPACKET"_s);
            // Columns start as Null and only attributes that are present replace them. The list is
            // sized by the fields read so far, so FIELD elements must precede the rows.
            VariantArray values(packet.Fields.size(), Variant::Null());
            int rowState = 0;
            for (const QXmlStreamAttribute &attr : attrs) {
                if (attr.name() == u"RowState") {
                    rowState = attr.value().toInt();
                    continue;
                }
                const auto column = columnOf.constFind(attr.name().toString());
                if (column == columnOf.constEnd())
                    fail(QStringLiteral("el atributo %1 no corresponde a ningún campo")
                             .arg(attr.name().toString()));
                values[*column] = ParseValue(attr.value().toString(), packet.Fields.at(*column));
            }
            // Checked before the row is stored, so no other row can slip in between the two halves
            // of a modified record.
            if (pendingOriginal && rowState != kModified)
                fail(u"a una fila original le falta su fila modificada"_s);
            TPacketRow row;
            switch (rowState) {
            case 0:
                row.Values = std::move(values);
                break;
            // Stores half a record: a row with RowState 1 and quantity 5, then one with RowState 8
            // and quantity 7, become a single usModified entry with Original 5 and Values 7.
            case kOriginal:
                row.Original = std::move(values);
                row.Status = TUpdateStatus::usModified;
                packet.Rows.append(std::move(row));
                pendingOriginal = true;
                // Continues the outer reading loop, which skips the append below; the row has
                // already been stored and moved from.
                continue;
            case kModified:
                // Also guards last() below, which needs a non-empty list.
                if (!pendingOriginal)
                    fail(u"una fila modificada no sigue a su fila original"_s);
                packet.Rows.last().Values = std::move(values);
                pendingOriginal = false;
                continue;
            case kInserted:
                row.Values = std::move(values);
                row.Status = TUpdateStatus::usInserted;
                break;
            case kDeleted:
                row.Values = std::move(values);
                row.Status = TUpdateStatus::usDeleted;
                break;
            default:
                fail(QStringLiteral("RowState %1 no se conoce").arg(rowState));
            }
            packet.Rows.append(std::move(row));
        }
    }
    // Tested first, because broken XML can also leave the packet element or a modified row
    // missing, and the parser's message names the real cause.
    if (xml.hasError())
        fail(xml.errorString());
    if (!sawPacket)
        fail(u"falta el elemento DATAPACKET"_s);
    // Catches a packet whose last row is an original; the check inside the loop needs a following
    // row to notice it.
    if (pendingOriginal)
        fail(u"a una fila original le falta su fila modificada"_s);
    return packet;
}

} // namespace kferrox
