/*
 * Supplies the descriptor structs, the value-holding base class and the accessor macros from which
 * concrete wire records are put together. A subclass hands its TWireRecordType to the TWireRecord
 * constructor and uses the KF_WIRE macros to bind method names to field indexes. Incoming data
 * runs from a SoapNode through ReadFields into the slots and out by the accessors; outgoing data
 * runs from the setters into the slots and out by ToElement. The index and kind given to a macro
 * must agree with the table row at that position, because the index is the sole link between them.
 */
#pragma once
// Records of the document store's contract, described by tables: each record type lists its
// fields in wire order, and a record remembers per field whether it was assigned. Only
// assigned fields are written; a field missing from a message stays unassigned.

#include "soap/SoapElement.h"
#include "soap/SoapNode.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace kferrox {

// TWireField points to TWireRecordType and Create returns a TWireRecord, each before its
// definition, so both are declared ahead.
class TWireRecord;
struct TWireRecordType;

// Selects the conversion on the wire, not the storage: Int, Long and Enum share one qint64. A new
// kind needs a case in both AppendFields and ReadFields, and a new alternative in Value if none of
// the present ones can hold it.
enum class TWireKind { Int, Long, String, Bytes, Enum, Record };

// Translates between the ordinal a record stores and the name that travels. The matching C++ enum
// must count from 0 without gaps in the order of Values, since the position in the list is the
// ordinal.
struct TWireEnumType {
    QString Namespace;
    QString Name;
    QStringList Values; // value names in ordinal order
};

// One row of a record's table. The row does not store its index; its position in Fields is the
// index, so moving a row means changing the accessor indexes too.
struct TWireField {
    QString ClassName; // name in the class (FILE_)
    QString WireName;  // name on the wire (FILE)
    TWireKind Kind = TWireKind::Int;
    // Description only as far as TWireRecord goes: AppendFields writes a null record as nil and
    // ReadFields accepts nil without consulting this flag.
    bool Nillable = false;
    // Not owned. Must be set for that kind, because ReadFields creates the nested record through
    // it.
    const TWireRecordType *Record = nullptr; // Kind Record
    // Not owned. Must be set for that kind, because names and ordinals are looked up through it in
    // both directions.
    const TWireEnumType *Enum = nullptr;     // Kind Enum
};

// One table serves all records of its type, and each record holds its address, so the table must
// outlive them and stay where it is.
struct TWireRecordType {
    QString TypeClass;    // the complex type's class, "T_SALIDA2"
    QString ElementClass; // the element class, "T_SALIDA" (empty for message types)
    QString WireType;     // the XML type both travel as, "T_SALIDA"
    QString Namespace;    // of the type and of its field elements
    // The order counts twice: it is the order in which AppendFields writes the elements, and it
    // numbers the slots in FValues. The list must not change length once records exist.
    QList<TWireField> Fields;
    // Called when a nested record arrives and when one is cloned. The result must be of the class
    // that KF_WIRE_RECORD casts to, since that cast is not checked at run time.
    std::function<std::unique_ptr<TWireRecord>()> Create; // a new, empty record of TypeClass

    int FieldIndex(const QString &className) const; // -1 when unknown
};

// A field has three states: unassigned (left out), assigned but null or empty, and assigned with a
// value. All contents live in the base class, which is why cloning through TWireRecord loses
// nothing as long as subclasses add accessors and no data members.
class TWireRecord {
public:
    // Keeps the address of `type`, so a temporary must not be passed.
    explicit TWireRecord(const TWireRecordType &type);
    // Copies deeply, cloning nested records. As the copy operations and destructor are declared,
    // there are no implicit moves: std::move on a TWireRecord copies as well.
    TWireRecord(const TWireRecord &other);
    // Takes over the source's type along with its values, so both sides should be of the same
    // class for the accessors to keep fitting.
    TWireRecord &operator=(const TWireRecord &other);
    // Virtual because nested records are destroyed through unique_ptr<TWireRecord>.
    virtual ~TWireRecord();

    const TWireRecordType &Type() const { return *FType; }

    // Throws std::out_of_range for an index outside the table, including the -1 of FieldIndex,
    // which turns into a huge unsigned index.
    bool IsAssigned(int field) const { return FValues.at(field).Assigned; }
    // Makes AppendFields leave the field out, whereas setting an empty text still writes an
    // element. A nested record in the slot is destroyed. The index must lie within the table.
    void Unassign(int field);

    // Also reads Long and Enum fields. Unassigned gives 0, just as an assigned 0 does; IsAssigned
    // tells them apart.
    qint64 IntValue(int field) const;
    QString TextValue(int field) const;
    QByteArray BytesValue(int field) const;
    int EnumValue(int field) const;
    // Null when unassigned or received nil.
    const TWireRecord *RecordValue(int field) const;
    // The record keeps ownership. The pointer is good until the field is set, unassigned or read
    // again, or the whole record is assigned to or destroyed.
    TWireRecord *RecordValue(int field);

    void SetInt(int field, qint64 value);
    // A null or empty string still counts as assigned; use Unassign to drop the field from the
    // message.
    void SetText(int field, const QString &value);
    void SetBytes(int field, const QByteArray &value);
    // Accepts any ordinal; one without a name is reported later, as an ESOAPMessageError from
    // AppendFields.
    void SetEnum(int field, int ordinal);
    // Takes ownership; a null record is written nil.
    void SetRecord(int field, std::unique_ptr<TWireRecord> value);

    // Field elements in the record's namespace, inside an element `ns`/`name`.
    SoapElement ToElement(const QString &ns, const QString &name) const;
    // Adds to what `element` already holds. When an enum ordinal is out of range it throws midway,
    // with the earlier fields already added.
    void AppendFields(SoapElement &element) const;
    // Reads the field elements of `node`; raises ESOAPMessageError for a value that does
    // not convert. Fields that do not arrive are left unassigned.
    void ReadFields(const SoapNode &node);

private:
    // Assigned is kept apart from Data because no content can stand for "not set": 0, an empty
    // string and a null record are all legitimate values.
    struct Value {
        bool Assigned = false;
        // The first alternative is the default, so a fresh slot holds qint64 0 whatever its
        // field's kind. The getters therefore use get_if and never assume the alternative that the
        // kind suggests.
        std::variant<qint64, QString, QByteArray, std::unique_ptr<TWireRecord>> Data;
    };
    // Replaces the values only; the callers set FType themselves.
    void CopyFrom(const TWireRecord &other);
    // The typed getters and setters all pass through this pair, so it is the one place where an
    // access is compared with the field's kind.
    Value &Checked(int field, TWireKind kind);
    const Value &Checked(int field, TWireKind kind) const;

    // Not owned, and never null because it comes from a reference. A pointer rather than a
    // reference so that assignment can change it.
    const TWireRecordType *FType;
    // Has as many entries as FType->Fields, with slot i belonging to row i.
    std::vector<Value> FValues;
};

} // namespace kferrox

// Typed accessors over a field index: Name(), SetName(value), Name_Specified().
#define KF_WIRE_INT(Name, Index)                                                                             \
    int Name() const                                                                                         \
    {                                                                                                        \
        return int(IntValue(Index));                                                                         \
    }                                                                                                        \
    void Set##Name(int value)                                                                                \
    {                                                                                                        \
        SetInt(Index, value);                                                                                \
    }                                                                                                        \
    bool Name##_Specified() const                                                                            \
    {                                                                                                        \
        return IsAssigned(Index);                                                                            \
    }
// Shares IntValue and SetInt with KF_WIRE_INT but does not narrow to int: 3000000000 comes back
// whole here, though it does not fit in a 32-bit int.
#define KF_WIRE_LONG(Name, Index)                                                                            \
    qint64 Name() const                                                                                      \
    {                                                                                                        \
        return IntValue(Index);                                                                              \
    }                                                                                                        \
    void Set##Name(qint64 value)                                                                             \
    {                                                                                                        \
        SetInt(Index, value);                                                                                \
    }                                                                                                        \
    bool Name##_Specified() const                                                                            \
    {                                                                                                        \
        return IsAssigned(Index);                                                                            \
    }
// Name() gives an empty string both for a missing element and for a nil one; after ReadFields,
// Name_Specified() is false for the first and true for the second.
#define KF_WIRE_TEXT(Name, Index)                                                                            \
    QString Name() const                                                                                     \
    {                                                                                                        \
        return TextValue(Index);                                                                             \
    }                                                                                                        \
    void Set##Name(const QString &value)                                                                     \
    {                                                                                                        \
        SetText(Index, value);                                                                               \
    }                                                                                                        \
    bool Name##_Specified() const                                                                            \
    {                                                                                                        \
        return IsAssigned(Index);                                                                            \
    }
// Callers deal in raw bytes: ReadFields has already decoded the Base64 text, and AppendFields
// leaves the encoding to SoapElement.
#define KF_WIRE_BYTES(Name, Index)                                                                           \
    QByteArray Name() const                                                                                  \
    {                                                                                                        \
        return BytesValue(Index);                                                                            \
    }                                                                                                        \
    void Set##Name(const QByteArray &value)                                                                  \
    {                                                                                                        \
        SetBytes(Index, value);                                                                              \
    }                                                                                                        \
    bool Name##_Specified() const                                                                            \
    {                                                                                                        \
        return IsAssigned(Index);                                                                            \
    }
// The cast relies on EnumClass following the order of the table's Values. An unassigned field
// reads as the enumerator 0, so ask Name_Specified() before trusting the result.
#define KF_WIRE_ENUM(Name, Index, EnumClass)                                                                 \
    EnumClass Name() const                                                                                   \
    {                                                                                                        \
        return EnumClass(EnumValue(Index));                                                                  \
    }                                                                                                        \
    void Set##Name(EnumClass value)                                                                          \
    {                                                                                                        \
        SetEnum(Index, int(value));                                                                          \
    }                                                                                                        \
    bool Name##_Specified() const                                                                            \
    {                                                                                                        \
        return IsAssigned(Index);                                                                            \
    }
// RecordClass must be the class behind the type given for this row in the table, as the downcast
// is unchecked. Name() can be null even when Name_Specified() is true, which is how a received nil
// looks.
#define KF_WIRE_RECORD(Name, Index, RecordClass)                                                             \
    const RecordClass *Name() const                                                                          \
    {                                                                                                        \
        return static_cast<const RecordClass *>(RecordValue(Index));                                         \
    }                                                                                                        \
    RecordClass *Name()                                                                                      \
    {                                                                                                        \
        return static_cast<RecordClass *>(RecordValue(Index));                                               \
    }                                                                                                        \
    void Set##Name(std::unique_ptr<RecordClass> value)                                                       \
    {                                                                                                        \
        SetRecord(Index, std::move(value));                                                                  \
    }                                                                                                        \
    bool Name##_Specified() const                                                                            \
    {                                                                                                        \
        return IsAssigned(Index);                                                                            \
    }
