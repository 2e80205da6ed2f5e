/*
 * Builds the field tables that drive reading and writing of the document store's records. Small
 * factories make the field rows, and DataRecord or MessageRecord wraps them with names, a
 * namespace and a creator function. Each table is a function-local static, built on first use and
 * then shared by address, so a message type can safely ask for the tables of its nested records
 * while its own is being built. The row order must match the indexes passed to the KF_WIRE macros
 * in the class declarations.
 */
#include "docstore/WireTypes.h"

#include "soap/SoapNamespaces.h"

using namespace Qt::StringLiterals;

namespace kferrox {

QString MTOMNs::Data()
{
    return SoapNs::DataContractNamespace(u"MTOMServiceManager");
}

namespace {

// Class and wire name start out equal; a row where they differ is adjusted afterwards, as FILE_
// is. Numbers are not nillable, in line with ReadFields, which leaves a nil number unassigned.
TWireField Int(const QString &name)
{
    return {name, name, TWireKind::Int, false, nullptr, nullptr};
}
TWireField Long(const QString &name)
{
    return {name, name, TWireKind::Long, false, nullptr, nullptr};
}
TWireField Text(const QString &name)
{
    return {name, name, TWireKind::String, true, nullptr, nullptr};
}
TWireField Bytes(const QString &name)
{
    return {name, name, TWireKind::Bytes, true, nullptr, nullptr};
}
// Stores the address of `type`, so it must be a lasting table such as a WireType() result, not a
// temporary.
TWireField Record(const QString &name, const TWireRecordType &type, bool nillable)
{
    return {name, name, TWireKind::Record, nillable, &type, nullptr};
}

// Derives the three names from one: T_SALIDA gives the class T_SALIDA2, the element class T_SALIDA
// and the wire type T_SALIDA. Field elements go in the data namespace.
template <typename TypeClass> TWireRecordType DataRecord(const QString &wireType, QList<TWireField> fields)
{
    // The lambda is only stored here. Running it while the table is being built would re-enter
    // WireType() through the constructor of TypeClass.
    return {wireType + u'2', wireType,          wireType,
            MTOMNs::Data(),  std::move(fields), [] { return std::make_unique<TypeClass>(); }};
}

// Message types have a single class, so there is no suffix and no element class, and their fields
// are in the service namespace. Records nested in them still write their own fields in the data
// namespace.
template <typename TypeClass> TWireRecordType MessageRecord(const QString &wireType, QList<TWireField> fields)
{
    return {wireType,          QString(),
            wireType,          MTOMNs::Service.toString(),
            std::move(fields), [] { return std::make_unique<TypeClass>(); }};
}

} // namespace

const TWireEnumType &T_OPTIONS_Type()
{
    // The names must keep the order of the T_OPTIONS enumerators, because the ordinal is the
    // position: SaveToDataService is 3 and Values.at(3) is its name.
    static const TWireEnumType type{MTOMNs::Data(),
                                    u"T_OPTIONS"_s,
                                    {u"SaveAll"_s, u"SaveToData"_s, u"SaveToDataFile"_s,
                                     u"SaveToDataService"_s, u"SaveToFile"_s, u"SaveToFileService"_s,
                                     u"SaveToService"_s}};
    return type;
}

const TWireRecordType &T_SALIDA2::WireType()
{
    // The rows are in alphabetical order, the default member order of WCF data contracts, and so
    // are those of the other tables. A new row goes in its sorted place, and the accessor indexes
    // after it move up by one.
    static const TWireRecordType type =
        DataRecord<T_SALIDA2>(u"T_SALIDA"_s, {Int(u"CODIGO_SALIDA"_s), Text(u"DESCRIPCION_SALIDA"_s)});
    return type;
}

const TWireRecordType &T_KEY_HEADER_ATACHMENT2::WireType()
{
    static const TWireRecordType type = DataRecord<T_KEY_HEADER_ATACHMENT2>(
        u"T_KEY_HEADER_ATACHMENT"_s, {Int(u"EMPRESA"_s), Text(u"GUID"_s)});
    return type;
}

const TWireRecordType &T_KEY_DETAIL_ATACHMENT2::WireType()
{
    static const TWireRecordType type = DataRecord<T_KEY_DETAIL_ATACHMENT2>(
        u"T_KEY_DETAIL_ATACHMENT"_s, {Int(u"DETAIL"_s), Int(u"EMPRESA"_s), Int(u"HEADER"_s)});
    return type;
}

const TWireRecordType &T_KEY_FILE2::WireType()
{
    static const TWireRecordType type = DataRecord<T_KEY_FILE2>(
        u"T_KEY_FILE"_s, {Int(u"CODIGO_EMPLEADO"_s), Int(u"CODIGO_EMPRESA"_s), Text(u"CODIGO_PROGRAMA"_s),
                          Int(u"IDFLUJO"_s), Int(u"REGISTRO"_s)});
    return type;
}

const TWireRecordType &T_FILE_DATABASE2::WireType()
{
    static const TWireRecordType type = [] {
        // Only the wire name is changed, so FieldIndex still finds the row as FILE_ while messages
        // carry FILE. The row stays at index 1.
        TWireField file = Text(u"FILE_"_s);
        file.WireName = u"FILE"_s; // FILE is reserved in the class's language, not on the wire
        return DataRecord<T_FILE_DATABASE2>(u"T_FILE_DATABASE"_s,
                                            {Int(u"EMPRESA"_s), file, Text(u"GUID"_s), Text(u"LLAVE"_s),
                                             Text(u"PROGRAMA"_s), Text(u"TABLA"_s), Int(u"Tipo"_s)});
    }();
    return type;
}

const TWireRecordType &T_KEY_COPY_ATACHMENT2::WireType()
{
    static const TWireRecordType type = DataRecord<T_KEY_COPY_ATACHMENT2>(
        u"T_KEY_COPY_ATACHMENT"_s, {Text(u"ANEXO"_s), Int(u"EMPRESA"_s), Text(u"PARENT"_s)});
    return type;
}

const TWireRecordType &T_INFO_SIGNER2::WireType()
{
    static const TWireRecordType type = DataRecord<T_INFO_SIGNER2>(
        u"T_INFO_SIGNER"_s,
        {Text(u"apellidos"_s), Text(u"celular"_s), Text(u"correo"_s), Text(u"nombredocumento"_s),
         Text(u"nombres"_s), Text(u"numeroDocumento"_s), Text(u"otp"_s), Text(u"tipoDocumento"_s)});
    return type;
}

const TWireRecordType &T_INFO_FILE2::WireType()
{
    // IDENTIFICACION_EMPLEADO, at index 6, is the one Long row; its accessor is KF_WIRE_LONG, so
    // the value is not cut to int.
    static const TWireRecordType type = DataRecord<T_INFO_FILE2>(
        u"T_INFO_FILE"_s,
        {Int(u"CODIGO_EMPRESA"_s), Text(u"CODIGO_MODULO"_s), Text(u"CODIGO_PROGRAMA"_s), Text(u"EXTENSION"_s),
         Text(u"FECHA_DIGITALIZACION"_s), Text(u"FECHA_PRODUCCION"_s), Long(u"IDENTIFICACION_EMPLEADO"_s),
         Text(u"IP"_s), Text(u"MAQUINA"_s), Text(u"NOMBRE_ARCHIVO"_s), Text(u"NOMBRE_PRESENTACION"_s),
         Int(u"NUMERO_FOLIOS"_s), Int(u"REGISTRO"_s), Int(u"TIPO_DOCUMENTO"_s), Text(u"USUARIO"_s)});
    return type;
}

const TWireRecordType &ObjectFileMTOM::WireType()
{
    // InfoFile and InfoMessage must name the same record types as their KF_WIRE_RECORD accessors,
    // since ReadFields creates the nested records from these rows.
    static const TWireRecordType type = MessageRecord<ObjectFileMTOM>(
        u"ObjectFileMTOM"_s,
        {Record(u"InfoFile"_s, T_FILE_DATABASE2::WireType(), true),
         Record(u"InfoMessage"_s, T_SALIDA2::WireType(), false), Bytes(u"ObjectFile"_s)});
    return type;
}

const TWireRecordType &SignFileMTOM::WireType()
{
    // InfoSigner takes index 2, so ObjectFile is at 3 here and at 2 in ObjectFileMTOM.
    static const TWireRecordType type = MessageRecord<SignFileMTOM>(
        u"SignFileMTOM"_s,
        {Record(u"InfoFile"_s, T_FILE_DATABASE2::WireType(), true),
         Record(u"InfoMessage"_s, T_SALIDA2::WireType(), false),
         Record(u"InfoSigner"_s, T_INFO_SIGNER2::WireType(), true), Bytes(u"ObjectFile"_s)});
    return type;
}

const TWireRecordType &ObjectFileSOAP::WireType()
{
    static const TWireRecordType type = [] {
        // Starts as an Int row for the names and the non-nillable flag, then becomes an enum. Kind
        // and Enum have to be set together, because the Enum branches look names up through the
        // pointer.
        TWireField options = Int(u"OptionsFile"_s);
        options.Kind = TWireKind::Enum;
        options.Enum = &T_OPTIONS_Type();
        return MessageRecord<ObjectFileSOAP>(u"ObjectFileSOAP"_s,
                                             {Record(u"InfoFile"_s, T_INFO_FILE2::WireType(), true),
                                              Record(u"InfoMessage"_s, T_SALIDA2::WireType(), false),
                                              Bytes(u"ObjectFile"_s), options});
    }();
    return type;
}

// Calling this builds any table not yet in use. The pointers refer to the statics, so they stay
// valid after the list is gone; a new type has to be added here to be listed.
QList<const TWireRecordType *> MTOMWireTypes()
{
    return {&T_SALIDA2::WireType(),
            &T_KEY_HEADER_ATACHMENT2::WireType(),
            &T_KEY_DETAIL_ATACHMENT2::WireType(),
            &T_KEY_FILE2::WireType(),
            &T_FILE_DATABASE2::WireType(),
            &T_KEY_COPY_ATACHMENT2::WireType(),
            &T_INFO_SIGNER2::WireType(),
            &T_INFO_FILE2::WireType(),
            &ObjectFileMTOM::WireType(),
            &SignFileMTOM::WireType(),
            &ObjectFileSOAP::WireType()};
}

} // namespace kferrox
