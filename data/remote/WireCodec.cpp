/*
 * Translates between dataset values and the JSON sent to and received from the application server.
 * On the way out, Variants become plain JSON values chosen by their kind; on the way in, the
 * field's type decides how each value is read, because JSON cannot tell a date from a number or
 * binary data from text. Packets therefore read their field list before their rows, and apply
 * results recover types from the delta that was sent. Whatever does not fit goes through
 * Malformed, which raises EConvertError.
 */
#include "data/remote/WireCodec.h"

#include "core/Errors.h"
#include "core/VariantJson.h"
#include "data/dataset/FieldValue.h"

#include <cmath>

namespace kferrox {

namespace {

struct WireType {
    const char16_t *Name;
    TFieldType Type;
};

// Used for reading only; WireTypeName is the writing side and has its own switch, so a new wire
// type has to be added in both places. Names are matched with regard to case.
constexpr WireType kWireTypes[] = {
    {u"string", TFieldType::ftString},   {u"smallint", TFieldType::ftSmallint},
    {u"integer", TFieldType::ftInteger}, {u"largeint", TFieldType::ftLargeint},
    {u"float", TFieldType::ftFloat},     {u"datetime", TFieldType::ftDateTime},
    {u"boolean", TFieldType::ftBoolean}, {u"memo", TFieldType::ftMemo},
    {u"blob", TFieldType::ftBlob},
};

// Being noreturn, it can end a function that returns a value, as in FieldTypeFromWire and
// ValueToWire.
[[noreturn]] void Malformed(const QString &what)
{
    throw EConvertError(QStringLiteral("Respuesta no válida del servidor de aplicaciones: %1").arg(what));
}

// An object holds each name once, so if a name occurs twice in the list the later value wins.
QJsonObject FieldsToObject(const QList<QPair<QString, Variant>> &values)
{
    QJsonObject object;
    for (const auto &[name, value] : values)
        object.insert(name, ValueToWire(value));
    return object;
}

// Reads a value by its JSON type alone, for when no field type is known or as input to
// CoerceValue.
Variant PlainFromWire(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return Variant::Null();
    case QJsonValue::Bool:
        return Variant(json.toBool());
    case QJsonValue::Double: {
        const double d = json.toDouble();
        // JSON has one number type, so whole numbers are turned back into integers: 5 becomes an
        // Int64 and 2.5 stays a Double. The limit lies just under 2^53, up to which a double holds
        // every integer exactly; larger values stay Double.
        if (d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return Variant(qint64(d));
        return Variant(d);
    }
    case QJsonValue::String:
        return Variant(json.toString());
    default:
        Malformed(QStringLiteral("un valor de fila no es un dato simple"));
    }
}

} // namespace

// Several types share one wire name, so the trip is not reversible: ftAutoInc goes out as
// "integer" and reads back as ftInteger, and ftDate comes back as ftDateTime. Types without a case
// of their own go as "string".
QString WireTypeName(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
        return QStringLiteral("smallint");
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
        return QStringLiteral("integer");
    case TFieldType::ftLargeint:
        return QStringLiteral("largeint");
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return QStringLiteral("float");
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return QStringLiteral("datetime");
    case TFieldType::ftBoolean:
        return QStringLiteral("boolean");
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
        return QStringLiteral("memo");
    case TFieldType::ftBlob:
        return QStringLiteral("blob");
    default:
        return QStringLiteral("string");
    }
}

TFieldType FieldTypeFromWire(const QString &name)
{
    // An unknown or missing type name raises instead of falling back to string, since the rows
    // would then be read with the wrong type.
    for (const WireType &t : kWireTypes)
        if (name == QStringView(t.Name))
            return t.Type;
    Malformed(QStringLiteral("el tipo de campo '%1' no se conoce").arg(name));
}

QJsonValue ValueToWire(const Variant &value)
{
    switch (value.kind()) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
        return QJsonValue::Null;
    case Variant::Kind::Bool:
        return value.ToBool();
    case Variant::Kind::SmallInt:
    case Variant::Kind::Integer:
        return value.ToInt();
    case Variant::Kind::Int64: {
        const qint64 v = value.ToInt64();
        // Beyond 2^53 a JSON number loses digits: send those as text.
        if (v > (qint64(1) << 53) || v < -(qint64(1) << 53))
            return QString::number(v);
        return double(v);
    }
    case Variant::Kind::Double:
    // Dates travel as their plain number, and ValueFromWire needs the field type to make a
    // TDateTime of it again.
    case Variant::Kind::DateTime:
        return value.ToDouble();
    case Variant::Kind::String:
        return value.ToString();
    case Variant::Kind::Bytes:
        return QString::fromLatin1(value.ToBytes().toBase64());
    // Leaves the switch for the error below, as a field holds a single value and not a list.
    case Variant::Kind::Array:
        break;
    }
    Malformed(QStringLiteral("una lista no puede ser el valor de un campo"));
}

Variant ValueFromWire(const QJsonValue &json, TFieldType type)
{
    // Null is accepted for every type, before the type is looked at. Whether the field is required
    // is not checked here.
    if (json.isNull() || json.isUndefined())
        return Variant::Null();
    switch (type) {
    case TFieldType::ftBlob: {
        if (!json.isString())
            Malformed(QStringLiteral("un campo binario no viene en base64"));
        // Strict decoding matters: without the abort option Qt skips invalid characters and would
        // return damaged bytes as if they were good.
        auto bytes = QByteArray::fromBase64Encoding(json.toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            Malformed(QStringLiteral("un campo binario no viene en base64"));
        return Variant(*bytes);
    }
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        // A date that is not a number is not rejected yet. It leaves the switch and gets a second
        // chance in CoerceValue, as do text and float values of an unexpected JSON type.
        if (json.isDouble())
            return Variant(TDateTime(json.toDouble()));
        break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        if (json.isDouble())
            return Variant(json.toDouble());
        break;
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
        if (json.isString())
            return Variant(json.toString());
        break;
    default:
        break;
    }
    try {
        // Integers and booleans take this path too. A large integer sent as text arrives here as a
        // String and is converted to the field's type.
        return CoerceValue(PlainFromWire(json), type, 0, QString());
    } catch (const Exception &) {
        // The conversion error is replaced by one that names the wire type, so the caller sees a
        // faulty answer and not a local conversion problem.
        Malformed(QStringLiteral("un valor no es del tipo %1 de su campo").arg(WireTypeName(type)));
    }
}

// An array of name and value pairs, unlike the object built by FieldsToObject, keeps the order of
// the parameters and any repeated names.
QJsonArray ParamsToWire(const QList<QPair<QString, Variant>> &params)
{
    QJsonArray array;
    for (const auto &[name, value] : params)
        array.append(
            QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), VariantToJson(value)}});
    return array;
}

// Records keep the order of the delta, which gives a record's position in the array the same
// meaning on both sides.
QJsonArray DeltaToWire(const QList<TDeltaRecord> &delta)
{
    QJsonArray array;
    for (const TDeltaRecord &record : delta) {
        QJsonObject item;
        switch (record.Kind) {
        case TUpdateKind::ukInsert:
            item.insert(u"kind", QStringLiteral("insert"));
            break;
        case TUpdateKind::ukModify:
            item.insert(u"kind", QStringLiteral("modify"));
            break;
        case TUpdateKind::ukDelete:
            item.insert(u"kind", QStringLiteral("delete"));
            break;
        }
        // An insert has no earlier row and a delete has no later one, so each sends one side only;
        // a modification sends both "old" and "new".
        if (record.Kind != TUpdateKind::ukInsert)
            item.insert(u"old", FieldsToObject(record.Old));
        if (record.Kind != TUpdateKind::ukDelete)
            item.insert(u"new", FieldsToObject(record.New));
        array.append(item);
    }
    return array;
}

// An empty row list is valid and gives a packet with fields only, but a missing list raises, as it
// points to a broken answer.
TProviderPacket PacketFromWire(const QJsonObject &answer)
{
    TProviderPacket packet;
    const QJsonValue fields = answer.value(u"fields");
    if (!fields.isArray())
        Malformed(QStringLiteral("falta la lista de campos"));
    for (const QJsonValue &f : fields.toArray()) {
        const QJsonObject o = f.toObject();
        TFieldDef def;
        def.Name = o.value(u"name").toString();
        if (def.Name.isEmpty())
            Malformed(QStringLiteral("un campo no tiene nombre"));
        def.DataType = FieldTypeFromWire(o.value(u"type").toString());
        // Size and required may be absent and then read as 0 and false; name and type may not.
        def.Size = o.value(u"size").toInt();
        def.Required = o.value(u"required").toBool();
        packet.Fields.append(def);
    }
    const QJsonValue rows = answer.value(u"rows");
    if (!rows.isArray())
        Malformed(QStringLiteral("falta la lista de filas"));
    const QJsonArray rowArray = rows.toArray();
    packet.Rows.reserve(rowArray.size());
    const qsizetype width = packet.Fields.size();
    for (const QJsonValue &r : rowArray) {
        if (!r.isArray())
            Malformed(QStringLiteral("una fila no es una lista"));
        const QJsonArray cells = r.toArray();
        // Cells are matched to fields by position, so three values for two fields would leave it
        // unclear which belongs where. The check also keeps the indexing below within both lists.
        if (cells.size() != width)
            Malformed(QStringLiteral("una fila trae %1 valores para %2 campos").arg(cells.size()).arg(width));
        VariantArray values;
        values.reserve(width);
        for (qsizetype c = 0; c < width; ++c)
            values.append(ValueFromWire(cells.at(c), packet.Fields.at(c).DataType));
        packet.Rows.append(std::move(values));
    }
    return packet;
}

TApplyResult ApplyResultFromWire(const QJsonObject &answer, const QList<TDeltaRecord> &delta)
{
    // The kind of every value sent tells how to read the server's row back.
    QHash<QString, TFieldType> types;
    // Names are upper-cased so that "Id" in the delta matches "ID" in the server's row. Null
    // values are skipped because they carry no type, and when a field has several values the last
    // one decides.
    for (const TDeltaRecord &record : delta)
        for (const auto *values : {&record.Old, &record.New})
            for (const auto &[name, value] : *values)
                if (!value.IsEmptyOrNull())
                    types.insert(name.toUpper(), FieldTypeOfKind(value.kind()));
    TApplyResult result;
    result.Applied = answer.value(u"applied").toInt();
    const QJsonValue errors = answer.value(u"errors");
    // The error list may be left out when nothing failed, but a JSON null in its place is refused.
    if (!errors.isUndefined() && !errors.isArray())
        Malformed(QStringLiteral("la lista de errores no es una lista"));
    for (const QJsonValue &e : errors.toArray()) {
        const QJsonObject o = e.toObject();
        TApplyError error;
        // Without this check a missing index would read as 0 and blame the first record.
        if (!o.value(u"index").isDouble())
            Malformed(QStringLiteral("un error no dice a qué registro se refiere"));
        error.Index = o.value(u"index").toInt();
        error.Message = o.value(u"message").toString();
        const QJsonValue current = o.value(u"current");
        // The server's current row is optional; without one, error.Current keeps its default.
        if (current.isObject()) {
            QHash<QString, Variant> row;
            const QJsonObject fields = current.toObject();
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                const auto type = types.constFind(it.key().toUpper());
                // A field that had no value in the delta is read by its JSON type alone, so a date
                // there stays a plain number and binary data stays base64 text. The row keeps the
                // server's spelling of the names.
                row.insert(it.key(), type == types.constEnd() ? PlainFromWire(it.value())
                                                              : ValueFromWire(it.value(), *type));
            }
            error.Current = row;
        }
        result.Errors.append(error);
    }
    return result;
}

} // namespace kferrox
