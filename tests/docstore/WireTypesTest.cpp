/*
 * Checks how the wire records describe themselves and how they survive a trip through SOAP text.
 * One test compares the static field tables with literal lists. The others assign fields, turn
 * records into elements with ToElement, pass them through Reparse as XML and load them again with
 * ReadFields. Throughout, a field's Specified flag matters apart from its value: it decides what
 * is sent, and after reading it tells an absent field from one sent as nil.
 */
#include "docstore/WireTypes.h"
#include "soap/SoapEnvelope.h"
#include "soap/SoapReader.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

// Spelled out here instead of taken from MTOMNs::Data(), so the comparison at the end of the table
// test has an independent value to check against.
const QString kData = u"http://schemas.datacontract.org/2004/07/MTOMServiceManager"_s;

// Goes through real XML text rather than handing the element over, so writer, namespace
// declarations, nil marks and parser all take part in the round trip.
SoapMessage Reparse(const SoapElement &element)
{
    SoapEnvelope envelope;
    envelope.AddBody(element);
    return ParseSoapMessage(envelope.ToXml());
}

TEST(WireTypes, RecordTablesFollowTheContract)
{
    // The trailing 2 belongs to the class name only: T_SALIDA2 must appear as T_SALIDA in both
    // ElementClass and WireType.
    const struct {
        const TWireRecordType &Type;
        const char16_t *TypeClass;
        const char16_t *Wire;
        QStringList Fields; // wire names in order
    } cases[] = {
        {T_SALIDA2::WireType(), u"T_SALIDA2", u"T_SALIDA", {u"CODIGO_SALIDA"_s, u"DESCRIPCION_SALIDA"_s}},
        {T_KEY_HEADER_ATACHMENT2::WireType(),
         u"T_KEY_HEADER_ATACHMENT2",
         u"T_KEY_HEADER_ATACHMENT",
         {u"EMPRESA"_s, u"GUID"_s}},
        {T_KEY_DETAIL_ATACHMENT2::WireType(),
         u"T_KEY_DETAIL_ATACHMENT2",
         u"T_KEY_DETAIL_ATACHMENT",
         {u"DETAIL"_s, u"EMPRESA"_s, u"HEADER"_s}},
        {T_KEY_FILE2::WireType(),
         u"T_KEY_FILE2",
         u"T_KEY_FILE",
         {u"CODIGO_EMPLEADO"_s, u"CODIGO_EMPRESA"_s, u"CODIGO_PROGRAMA"_s, u"IDFLUJO"_s, u"REGISTRO"_s}},
        {T_FILE_DATABASE2::WireType(),
         u"T_FILE_DATABASE2",
         u"T_FILE_DATABASE",
         {u"EMPRESA"_s, u"FILE"_s, u"GUID"_s, u"LLAVE"_s, u"PROGRAMA"_s, u"TABLA"_s, u"Tipo"_s}},
        {T_KEY_COPY_ATACHMENT2::WireType(),
         u"T_KEY_COPY_ATACHMENT2",
         u"T_KEY_COPY_ATACHMENT",
         {u"ANEXO"_s, u"EMPRESA"_s, u"PARENT"_s}},
        {T_INFO_SIGNER2::WireType(),
         u"T_INFO_SIGNER2",
         u"T_INFO_SIGNER",
         {u"apellidos"_s, u"celular"_s, u"correo"_s, u"nombredocumento"_s, u"nombres"_s, u"numeroDocumento"_s,
          u"otp"_s, u"tipoDocumento"_s}},
        {T_INFO_FILE2::WireType(),
         u"T_INFO_FILE2",
         u"T_INFO_FILE",
         {u"CODIGO_EMPRESA"_s, u"CODIGO_MODULO"_s, u"CODIGO_PROGRAMA"_s, u"EXTENSION"_s,
          u"FECHA_DIGITALIZACION"_s, u"FECHA_PRODUCCION"_s, u"IDENTIFICACION_EMPLEADO"_s, u"IP"_s,
          u"MAQUINA"_s, u"NOMBRE_ARCHIVO"_s, u"NOMBRE_PRESENTACION"_s, u"NUMERO_FOLIOS"_s, u"REGISTRO"_s,
          u"TIPO_DOCUMENTO"_s, u"USUARIO"_s}},
    };
    for (const auto &sample : cases) {
        EXPECT_EQ(sample.Type.TypeClass, QString::fromUtf16(sample.TypeClass));
        EXPECT_EQ(sample.Type.ElementClass, QString::fromUtf16(sample.Wire));
        EXPECT_EQ(sample.Type.WireType, QString::fromUtf16(sample.Wire));
        EXPECT_EQ(sample.Type.Namespace, kData);
        QStringList wire;
        for (const TWireField &field : sample.Type.Fields) {
            wire.append(field.WireName);
            // Text fields are nillable, integers are not.
            EXPECT_EQ(field.Nillable, field.Kind == TWireKind::String) << field.WireName.toStdString();
        }
        // Comparing whole lists catches a missing, extra or misplaced field. The order is by
        // character code, so capitals come first: TABLA precedes Tipo because 'A' (65) is below
        // 'i' (105).
        EXPECT_EQ(wire, sample.Fields) << sample.Type.TypeClass.toStdString();
    }
    // Entry 1 is FILE on the wire but FILE_ in the class, so the table has to carry both names.
    EXPECT_EQ(T_FILE_DATABASE2::WireType().Fields.at(1).ClassName, u"FILE_"_s);
    EXPECT_EQ(MTOMNs::Data(), kData);
}

TEST(WireTypes, OnlyAssignedFieldsTravelInOrderAndReadBack)
{
    T_FILE_DATABASE record;
    EXPECT_FALSE(record.FILE__Specified());
    // Assigned in the order Tipo, FILE, LLAVE, so the sorted result further down can only come
    // from the table's order.
    record.SetTipo(-3);
    record.SetFILE_(u"contrato.pdf"_s);
    // Assigning a null string still counts as assigning: the field is marked and sent.
    record.SetLLAVE(QString());
    EXPECT_TRUE(record.LLAVE_Specified());
    const SoapElement element = record.ToElement(MTOMNs::Service.toString(), u"_infoFile"_s);
    QStringList names;
    for (const SoapElement &child : element.Children()) {
        names.append(child.Name());
        EXPECT_EQ(child.Namespace(), kData);
    }
    EXPECT_EQ(names, (QStringList{u"FILE"_s, u"LLAVE"_s, u"Tipo"_s}));

    // Written from T_FILE_DATABASE and read into T_FILE_DATABASE2, which shows that both classes
    // agree on the wire format.
    T_FILE_DATABASE2 back;
    back.ReadFields(*Reparse(element).BodyElement());
    EXPECT_EQ(back.FILE_(), u"contrato.pdf"_s);
    EXPECT_EQ(back.Tipo(), -3);
    EXPECT_TRUE(back.LLAVE_Specified());
    EXPECT_FALSE(back.EMPRESA_Specified());
    // An absent field reads as its default, here 0, so only the Specified flag tells it from a
    // zero that was sent.
    EXPECT_EQ(back.EMPRESA(), 0);
    EXPECT_FALSE(back.GUID_Specified());
    EXPECT_EQ(back.GUID(), QString());
}

TEST(WireTypes, NilMissingAndForeignNamespaceFields)
{
    const QByteArray xml = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                           "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><s:Body>"
                           "<R xmlns=\"Corvanta.MTOM.Documentation\" xmlns:a=\"" +
                           kData.toUtf8() +
                           "\"><a:DESCRIPCION_SALIDA i:nil=\"true\"/><CODIGO_SALIDA>5</CODIGO_SALIDA></R>"
                           "</s:Body></s:Envelope>";
    T_SALIDA2 outcome;
    outcome.ReadFields(*ParseSoapMessage(xml).BodyElement());
    EXPECT_TRUE(outcome.DESCRIPCION_SALIDA_Specified());
    EXPECT_EQ(outcome.DESCRIPCION_SALIDA(), QString());
    // CODIGO_SALIDA came in the service namespace: not the contract's field.
    EXPECT_FALSE(outcome.CODIGO_SALIDA_Specified());
}

TEST(WireTypes, MessageTypesOwnAndCopyTheirRecords)
{
    ObjectFileSOAP message;
    auto info = std::make_unique<T_INFO_FILE2>();
    // Larger than a 32-bit integer can hold (2147483647), so narrowing at some step of the round
    // trip would change it.
    info->SetIDENTIFICACION_EMPLEADO(9876543210123LL);
    info->SetNOMBRE_ARCHIVO(u"a.pdf"_s);
    message.SetInfoFile(std::move(info));
    // The explicit length keeps the leading zero byte, which would otherwise end the literal and
    // leave an empty array.
    message.SetObjectFile(QByteArray("\x00\x10", 2));
    message.SetOptionsFile(T_OPTIONS::SaveToFileService);
    // Setting null marks the field as specified, so it travels as nil instead of being left out.
    message.SetInfoMessage(nullptr);

    const ObjectFileSOAP copy = message; // deep copy
    // Changing the record through the original reveals sharing: if both messages held the same
    // T_INFO_FILE2, the copy would read "changed" too.
    message.InfoFile()->SetNOMBRE_ARCHIVO(u"changed"_s);
    EXPECT_EQ(copy.InfoFile()->NOMBRE_ARCHIVO(), u"a.pdf"_s);

    const SoapElement element = copy.ToElement(MTOMNs::Service.toString(), u"ObjectFileSOAP"_s);
    ObjectFileSOAP back;
    back.ReadFields(*Reparse(element).BodyElement());
    ASSERT_TRUE(back.InfoFile());
    EXPECT_EQ(back.InfoFile()->IDENTIFICACION_EMPLEADO(), 9876543210123LL);
    EXPECT_EQ(back.ObjectFile(), QByteArray("\x00\x10", 2));
    EXPECT_EQ(back.OptionsFile(), T_OPTIONS::SaveToFileService);
    EXPECT_TRUE(back.InfoMessage_Specified());
    EXPECT_EQ(back.InfoMessage(), nullptr); // sent nil
    EXPECT_EQ(T_OPTIONS_Type().Values.size(), 7);
    // The enumerator's number is the index of its wire name in Values, so the enum and the list
    // must keep the same order.
    EXPECT_EQ(T_OPTIONS_Type().Values.at(int(T_OPTIONS::SaveToDataService)), u"SaveToDataService"_s);
}

} // namespace
} // namespace kferrox
