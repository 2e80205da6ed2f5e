/*
 * Keeps a record's fields as tagged values and moves them to and from SOAP elements, steered by
 * the field table of the record's type. A field's index in that table is also its index in
 * FValues, so getters, setters, writing and reading address the same slot. Setters go through
 * Checked and mark the slot assigned; getters fall back to zero, empty or null when it is not.
 * AppendFields writes the assigned slots in table order and ReadFields refills them from a node.
 * Nested records recurse through ToElement, ReadFields and CopyFrom.
 */
#include "docstore/WireRecord.h"

#include "soap/SoapErrors.h"

using namespace Qt::StringLiterals;

namespace kferrox {

// Compares the class name, not the wire name, and with case: for T_FILE_DATABASE2, FILE_ gives 1
// while FILE gives -1.
int TWireRecordType::FieldIndex(const QString &className) const
{
    for (int i = 0; i < Fields.size(); ++i) {
        if (Fields.at(i).ClassName == className)
            return i;
    }
    return -1;
}

TWireRecord::TWireRecord(const TWireRecordType &type) : FType(&type)
{
    FValues.resize(size_t(type.Fields.size()));
}

TWireRecord::TWireRecord(const TWireRecord &other) : FType(other.FType)
{
    CopyFrom(other);
}

TWireRecord &TWireRecord::operator=(const TWireRecord &other)
{
    // CopyFrom clears FValues before it reads the source, so self-assignment would wipe the
    // record.
    if (this != &other) {
        FType = other.FType;
        CopyFrom(other);
    }
    return *this;
}

TWireRecord::~TWireRecord() = default;

// Copies slot by slot because the unique_ptr in the variant makes Value non-copyable. It goes by
// the alternative held, not by the field's Kind.
void TWireRecord::CopyFrom(const TWireRecord &other)
{
    FValues.clear();
    FValues.resize(other.FValues.size());
    for (size_t i = 0; i < other.FValues.size(); ++i) {
        const Value &from = other.FValues.at(i);
        Value &to = FValues[i];
        to.Assigned = from.Assigned;
        if (const auto *record = std::get_if<std::unique_ptr<TWireRecord>>(&from.Data)) {
            if (*record) {
                // Create builds the class that the typed accessors downcast to, which a plain
                // TWireRecord would not be. The assignment then clones the nested values,
                // recursing through CopyFrom.
                auto copy = (*record)->Type().Create();
                *copy = **record;
                to.Data = std::move(copy);
            } else {
                to.Data = std::unique_ptr<TWireRecord>();
            }
        } else if (const auto *number = std::get_if<qint64>(&from.Data)) {
            to.Data = *number;
        } else if (const auto *text = std::get_if<QString>(&from.Data)) {
            to.Data = *text;
        } else {
            // Reached only for QByteArray; if Data gains another alternative without a branch
            // above, std::get throws std::bad_variant_access here.
            to.Data = std::get<QByteArray>(from.Data);
        }
    }
}

const TWireRecord::Value &TWireRecord::Checked(int field, TWireKind kind) const
{
    const TWireField &description = FType->Fields.at(field);
    // Int access also fits Long and Enum fields, since all three are stored as qint64. The reverse
    // does not hold: SetEnum on an Int field fails the assertion.
    const bool compatible = description.Kind == kind ||
                            (kind == TWireKind::Int &&
                             (description.Kind == TWireKind::Long || description.Kind == TWireKind::Enum));
    Q_ASSERT_X(compatible, "TWireRecord", "field accessed as another kind");
    Q_UNUSED(compatible);
    return FValues.at(size_t(field));
}

TWireRecord::Value &TWireRecord::Checked(int field, TWireKind kind)
{
    // as_const selects the const overload; without it this method would call itself endlessly.
    // Casting const away is valid because the record itself is not const here.
    return const_cast<Value &>(std::as_const(*this).Checked(field, kind));
}

void TWireRecord::Unassign(int field)
{
    FValues[size_t(field)] = Value();
}

qint64 TWireRecord::IntValue(int field) const
{
    const Value &value = Checked(field, TWireKind::Int);
    const auto *number = std::get_if<qint64>(&value.Data);
    return value.Assigned && number ? *number : 0;
}

QString TWireRecord::TextValue(int field) const
{
    const Value &value = Checked(field, TWireKind::String);
    const auto *text = std::get_if<QString>(&value.Data);
    return value.Assigned && text ? *text : QString();
}

QByteArray TWireRecord::BytesValue(int field) const
{
    const Value &value = Checked(field, TWireKind::Bytes);
    const auto *bytes = std::get_if<QByteArray>(&value.Data);
    return value.Assigned && bytes ? *bytes : QByteArray();
}

int TWireRecord::EnumValue(int field) const
{
    // Works because Checked lets an Int request reach an Enum field. An unassigned field gives 0,
    // which is also the first ordinal.
    return int(IntValue(field));
}

const TWireRecord *TWireRecord::RecordValue(int field) const
{
    const Value &value = Checked(field, TWireKind::Record);
    const auto *record = std::get_if<std::unique_ptr<TWireRecord>>(&value.Data);
    return value.Assigned && record ? record->get() : nullptr;
}

TWireRecord *TWireRecord::RecordValue(int field)
{
    return const_cast<TWireRecord *>(std::as_const(*this).RecordValue(field));
}

void TWireRecord::SetInt(int field, qint64 value)
{
    Value &slot = Checked(field, TWireKind::Int);
    slot.Data = value;
    slot.Assigned = true;
}

void TWireRecord::SetText(int field, const QString &value)
{
    Value &slot = Checked(field, TWireKind::String);
    slot.Data = value;
    slot.Assigned = true;
}

void TWireRecord::SetBytes(int field, const QByteArray &value)
{
    Value &slot = Checked(field, TWireKind::Bytes);
    slot.Data = value;
    slot.Assigned = true;
}

void TWireRecord::SetEnum(int field, int ordinal)
{
    Value &slot = Checked(field, TWireKind::Enum);
    slot.Data = qint64(ordinal);
    slot.Assigned = true;
}

void TWireRecord::SetRecord(int field, std::unique_ptr<TWireRecord> value)
{
    Value &slot = Checked(field, TWireKind::Record);
    slot.Data = std::move(value);
    slot.Assigned = true;
}

SoapElement TWireRecord::ToElement(const QString &ns, const QString &name) const
{
    SoapElement element(ns, name);
    // `ns` applies to the outer element alone; the children take the namespace of the record's
    // type.
    AppendFields(element);
    return element;
}

void TWireRecord::AppendFields(SoapElement &element) const
{
    const QString &ns = FType->Namespace;
    for (int i = 0; i < FType->Fields.size(); ++i) {
        const TWireField &field = FType->Fields.at(i);
        const Value &value = FValues.at(size_t(i));
        if (!value.Assigned)
            continue;
        switch (field.Kind) {
        case TWireKind::Int:
        case TWireKind::Long:
            element.AddText(ns, field.WireName, QString::number(IntValue(i)));
            break;
        case TWireKind::String:
            element.AddText(ns, field.WireName, TextValue(i));
            break;
        case TWireKind::Bytes:
            element.AddChild(SoapElement::WithBytes(ns, field.WireName, BytesValue(i)));
            break;
        case TWireKind::Enum: {
            const int ordinal = EnumValue(i);
            // SetEnum stores any ordinal, so the range is checked here, before Values.at.
            // T_OPTIONS has seven names: 6 is written as SaveToService, 7 throws.
            if (ordinal < 0 || ordinal >= field.Enum->Values.size())
                throw ESOAPMessageError(u"%1.%2 tiene el valor %3, fuera de la enumeración %4"_s
                                            .arg(FType->TypeClass, field.ClassName)
                                            .arg(ordinal)
                                            .arg(field.Enum->Name));
            element.AddText(ns, field.WireName, field.Enum->Values.at(ordinal));
            break;
        }
        case TWireKind::Record:
            if (const TWireRecord *record = RecordValue(i))
                element.AddChild(record->ToElement(ns, field.WireName));
            else
                element.AddChild(SoapElement::WithNil(ns, field.WireName));
            break;
        }
    }
}

// Looks fields up by name, so child elements that the table does not list are ignored. If a value
// throws, the fields before it are already replaced and those after it still hold their old
// values.
void TWireRecord::ReadFields(const SoapNode &node)
{
    const QString &ns = FType->Namespace;
    for (int i = 0; i < FType->Fields.size(); ++i) {
        const TWireField &field = FType->Fields.at(i);
        const SoapNode *child = node.Child(ns, field.WireName);
        // Cleared before the test for a missing child, so a reused record keeps nothing from an
        // earlier message.
        FValues[size_t(i)] = Value();
        if (!child)
            continue;
        const bool nil = child->IsNil();
        switch (field.Kind) {
        case TWireKind::Int:
            // Integers are not nillable; a nil one carries no value.
            if (!nil)
                SetInt(i, child->ToInt());
            break;
        case TWireKind::Long:
            if (!nil)
                SetInt(i, child->ToInt64());
            break;
        case TWireKind::String:
            // A nil text becomes an assigned null string, so it can still be told from an element
            // that did not arrive. Bytes are treated the same way.
            SetText(i, nil ? QString() : child->Text());
            break;
        case TWireKind::Bytes:
            SetBytes(i, nil ? QByteArray() : child->Base64Bytes());
            break;
        case TWireKind::Enum: {
            if (nil)
                break;
            // Whitespace around the name is dropped, but case must match: " SaveToData " gives 1,
            // "savetodata" gives -1 and throws.
            const qsizetype ordinal = field.Enum->Values.indexOf(child->Text().trimmed());
            if (ordinal < 0)
                throw ESOAPMessageError(u"<%1> trae \"%2\", que no es un valor de %3"_s.arg(
                    field.WireName, child->Text().left(40), field.Enum->Name));
            SetEnum(i, int(ordinal));
            break;
        }
        case TWireKind::Record:
            if (nil) {
                SetRecord(i, nullptr);
            } else {
                auto record = field.Record->Create();
                record->ReadFields(*child);
                SetRecord(i, std::move(record));
            }
            break;
        }
    }
}

} // namespace kferrox
