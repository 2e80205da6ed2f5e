#pragma once
// The document store's wire types: the outcome and key records of the data namespace, the
// T_OPTIONS enumeration and the three message types of the service namespace. Each data
// record has its complex-type class (suffix 2) and its element class, which adds nothing;
// both travel as the type without the suffix.

#include "docstore/WireRecord.h"

#include <QString>
#include <QStringView>

namespace kferrox {

namespace MTOMNs {
// Operation wrappers, their parameters and results, header blocks and message types.
inline constexpr QStringView Service = u"Corvanta.MTOM.Documentation";
// WCF's data-contract namespace of the CLR namespace MTOMServiceManager: the records' fields.
QString Data();
} // namespace MTOMNs

enum class T_OPTIONS {
    SaveAll,
    SaveToData,
    SaveToDataFile,
    SaveToDataService,
    SaveToFile,
    SaveToFileService,
    SaveToService
};
const TWireEnumType &T_OPTIONS_Type();

class T_SALIDA2 : public TWireRecord {
public:
    T_SALIDA2() : TWireRecord(WireType()) {}
    static const TWireRecordType &WireType();
    KF_WIRE_INT(CODIGO_SALIDA, 0)
    KF_WIRE_TEXT(DESCRIPCION_SALIDA, 1)
};
class T_SALIDA : public T_SALIDA2 {};

class T_KEY_HEADER_ATACHMENT2 : public TWireRecord {
public:
    T_KEY_HEADER_ATACHMENT2() : TWireRecord(WireType()) {}
    static const TWireRecordType &WireType();
    KF_WIRE_INT(EMPRESA, 0)
    KF_WIRE_TEXT(GUID, 1)
};
class T_KEY_HEADER_ATACHMENT : public T_KEY_HEADER_ATACHMENT2 {};

class T_KEY_DETAIL_ATACHMENT2 : public TWireRecord {
public:
    T_KEY_DETAIL_ATACHMENT2() : TWireRecord(WireType()) {}
    static const TWireRecordType &WireType();
    KF_WIRE_INT(DETAIL, 0)
    KF_WIRE_INT(EMPRESA, 1)
    KF_WIRE_INT(HEADER, 2)
};
class T_KEY_DETAIL_ATACHMENT : public T_KEY_DETAIL_ATACHMENT2 {};

class T_KEY_FILE2 : public TWireRecord {
public:
    T_KEY_FILE2() : TWireRecord(WireType()) {}
    static const TWireRecordType &WireType();
    KF_WIRE_INT(CODIGO_EMPLEADO, 0)
    KF_WIRE_INT(CODIGO_EMPRESA, 1)
    KF_WIRE_TEXT(CODIGO_PROGRAMA, 2)
    KF_WIRE_INT(IDFLUJO, 3)
    KF_WIRE_INT(REGISTRO, 4)
};
class T_KEY_FILE : public T_KEY_FILE2 {};

class T_FILE_DATABASE2 : public TWireRecord {
public:
    T_FILE_DATABASE2() : TWireRecord(WireType()) {}
    static const TWireRecordType &WireType();
    KF_WIRE_INT(EMPRESA, 0)
    KF_WIRE_TEXT(FILE_, 1) // wire name FILE
    KF_WIRE_TEXT(GUID, 2)
    KF_WIRE_TEXT(LLAVE, 3)
    KF_WIRE_TEXT(PROGRAMA, 4)
    KF_WIRE_TEXT(TABLA, 5)
    KF_WIRE_INT(Tipo, 6)
};
class T_FILE_DATABASE : public T_FILE_DATABASE2 {};

class T_KEY_COPY_ATACHMENT2 : public TWireRecord {
public:
    T_KEY_COPY_ATACHMENT2() : TWireRecord(WireType()) {}
    static const TWireRecordType &WireType();
    KF_WIRE_TEXT(ANEXO, 0)
    KF_WIRE_INT(EMPRESA, 1)
    KF_WIRE_TEXT(PARENT, 2)
};
class T_KEY_COPY_ATACHMENT : public T_KEY_COPY_ATACHMENT2 {};

class T_INFO_SIGNER2 : public TWireRecord {
public:
    T_INFO_SIGNER2() : TWireRecord(WireType()) {}
    static const TWireRecordType &WireType();
    KF_WIRE_TEXT(apellidos, 0)
    KF_WIRE_TEXT(celular, 1)
    KF_WIRE_TEXT(correo, 2)
    KF_WIRE_TEXT(nombredocumento, 3)
    KF_WIRE_TEXT(nombres, 4)
    KF_WIRE_TEXT(numeroDocumento, 5)
    KF_WIRE_TEXT(otp, 6)
    KF_WIRE_TEXT(tipoDocumento, 7)
};
class T_INFO_SIGNER : public T_INFO_SIGNER2 {};

class T_INFO_FILE2 : public TWireRecord {
public:
    T_INFO_FILE2() : TWireRecord(WireType()) {}
    static const TWireRecordType &WireType();
    KF_WIRE_INT(CODIGO_EMPRESA, 0)
    KF_WIRE_TEXT(CODIGO_MODULO, 1)
    KF_WIRE_TEXT(CODIGO_PROGRAMA, 2)
    KF_WIRE_TEXT(EXTENSION, 3)
    KF_WIRE_TEXT(FECHA_DIGITALIZACION, 4)
    KF_WIRE_TEXT(FECHA_PRODUCCION, 5)
    KF_WIRE_LONG(IDENTIFICACION_EMPLEADO, 6)
    KF_WIRE_TEXT(IP, 7)
    KF_WIRE_TEXT(MAQUINA, 8)
    KF_WIRE_TEXT(NOMBRE_ARCHIVO, 9)
    KF_WIRE_TEXT(NOMBRE_PRESENTACION, 10)
    KF_WIRE_INT(NUMERO_FOLIOS, 11)
    KF_WIRE_INT(REGISTRO, 12)
    KF_WIRE_INT(TIPO_DOCUMENTO, 13)
    KF_WIRE_TEXT(USUARIO, 14)
};
class T_INFO_FILE : public T_INFO_FILE2 {};

// Message types: whole request and response bodies of the message-style operations. Each
// owns the records in its fields.
class ObjectFileMTOM : public TWireRecord {
public:
    ObjectFileMTOM() : TWireRecord(WireType()) {}
    static const TWireRecordType &WireType();
    KF_WIRE_RECORD(InfoFile, 0, T_FILE_DATABASE2)
    KF_WIRE_RECORD(InfoMessage, 1, T_SALIDA2)
    KF_WIRE_BYTES(ObjectFile, 2)
};

class SignFileMTOM : public TWireRecord {
public:
    SignFileMTOM() : TWireRecord(WireType()) {}
    static const TWireRecordType &WireType();
    KF_WIRE_RECORD(InfoFile, 0, T_FILE_DATABASE2)
    KF_WIRE_RECORD(InfoMessage, 1, T_SALIDA2)
    KF_WIRE_RECORD(InfoSigner, 2, T_INFO_SIGNER2)
    KF_WIRE_BYTES(ObjectFile, 3)
};

class ObjectFileSOAP : public TWireRecord {
public:
    ObjectFileSOAP() : TWireRecord(WireType()) {}
    static const TWireRecordType &WireType();
    KF_WIRE_RECORD(InfoFile, 0, T_INFO_FILE2)
    KF_WIRE_RECORD(InfoMessage, 1, T_SALIDA2)
    KF_WIRE_BYTES(ObjectFile, 2)
    KF_WIRE_ENUM(OptionsFile, 3, T_OPTIONS)
};

// Every record and message type, in the order above (for the service description).
QList<const TWireRecordType *> MTOMWireTypes();

} // namespace kferrox
