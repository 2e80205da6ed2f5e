// The XML data packet: its shape, a round trip of every field type and change-log
// state, and malformed packets.
#include "data/dataset/DataPacket.h"
#include "data/dataset/TClientDataSet.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

TEST(DataPacket, WritesThePlatformShape)
{
    TClientDataSet ds;
    ds.AddField(u"COD_EMPR"_s, TFieldType::ftSmallint, 0, true);
    ds.AddField(u"NOM_EMPR"_s, TFieldType::ftFixedChar, 80);
    ds.AddField(u"FEC_PROC"_s, TFieldType::ftDateTime);
    // Parentheses are not allowed in an XML attribute name, so they are written as _x0028_ and
    // _x0029_, from their hexadecimal codes 28 and 29. The attrname attribute keeps the real field
    // name.
    ds.AddField(u"COUNT(X)"_s, TFieldType::ftInteger);
    ds.CreateDataSet();
    // The time is added to the date as a fraction of a day. 10:30:05 and 250 milliseconds must
    // come out as 10:30:05250, with no separator before the milliseconds.
    ds.AppendRecord(
        {Variant(1), Variant(u"Zelnor & Cía"),
         Variant(TDateTime::EncodeDate(2024, 3, 15) + TDateTime::EncodeTime(10, 30, 5, 250).Value()),
         Variant(7)});
    // Null fields are left out of the row, so only COD_EMPR appears in its element.
    ds.AppendRecord({Variant(2), Variant::Null(), Variant::Null(), Variant::Null()});
    // Without the merge both rows would still be pending inserts instead of original data.
    ds.MergeChangeLog();
    // The text is compared as a whole, so attribute order, indentation and the final line break
    // are part of what is checked.
    EXPECT_EQ(ds.XMLData(), uR"xml(<?xml version="1.0" standalone="yes"?>
<DATAPACKET Version="2.0">
 <METADATA>
  <FIELDS>
   <FIELD attrname="COD_EMPR" fieldtype="i2" required="true"/>
   <FIELD attrname="NOM_EMPR" fieldtype="string" SUBTYPE="FixedChar" WIDTH="80"/>
   <FIELD attrname="FEC_PROC" fieldtype="dateTime"/>
   <FIELD fieldname="COUNT_x0028_X_x0029_" attrname="COUNT(X)" fieldtype="i4"/>
  </FIELDS>
 </METADATA>
 <ROWDATA>
  <ROW COD_EMPR="1" NOM_EMPR="Zelnor &amp; Cía" FEC_PROC="20240315T10:30:05250" COUNT_x0028_X_x0029_="7"/>
  <ROW COD_EMPR="2"/>
 </ROWDATA>
</DATAPACKET>
)xml"_s);
}

TEST(DataPacket, RoundTripKeepsTypesValuesAndTheChangeLog)
{
    TClientDataSet ds;
    ds.SetName(u"CdsOrigen"_s);
    struct Def {
        const char16_t *Name;
        TFieldType Type;
        int Size;
    } defs[] = {
        {u"S", TFieldType::ftString, 20},     {u"F", TFieldType::ftFixedChar, 8},
        {u"W", TFieldType::ftWideString, 10}, {u"I2", TFieldType::ftSmallint, 0},
        {u"I4", TFieldType::ftInteger, 0},    {u"I8", TFieldType::ftLargeint, 0},
        {u"B", TFieldType::ftBoolean, 0},     {u"R", TFieldType::ftFloat, 0},
        {u"M", TFieldType::ftCurrency, 0},    {u"D", TFieldType::ftDate, 0},
        {u"T", TFieldType::ftTime, 0},        {u"DT", TFieldType::ftDateTime, 0},
        {u"TXT", TFieldType::ftMemo, 0},      {u"BIN", TFieldType::ftBlob, 0},
        {u"AI", TFieldType::ftAutoInc, 0},
    };
    // Only the ftInteger field is required, which gives the later comparison of Required both a
    // true and a false to tell apart.
    for (const Def &d : defs)
        ds.AddField(QString::fromUtf16(d.Name), d.Type, d.Size, d.Type == TFieldType::ftInteger);
    ds.CreateDataSet();
    // Values follow the order of defs and sit at awkward points: the smallest 16-bit and largest
    // 32-bit integers, 2^53 + 1, and 0.1 + 0.2, which loses its last bits if written with too few
    // digits. Quotes, angle brackets, line breaks and a tab need escaping to survive in an XML
    // attribute.
    const VariantArray full{Variant(u"línea \"uno\" <a>"),
                            Variant(u"ABC"),
                            Variant(u"ñandú"),
                            Variant::SmallInt(-32768),
                            Variant(2147483647),
                            Variant(qint64(9007199254740993LL)),
                            Variant(true),
                            Variant(0.1 + 0.2),
                            Variant(1234.5678),
                            Variant(TDateTime::EncodeDate(1899, 12, 29)),
                            Variant(TDateTime::EncodeTime(23, 59, 59, 999)),
                            Variant(TDateTime(45366.4375)),
                            Variant(u"varias\r\nlíneas\tcon tabulador"),
                            Variant(QByteArray("\x00\x01\xff binario", 11)),
                            Variant(5)};
    ds.AppendRecord(full);
    VariantArray second(full.size(), Variant::Null());
    // Index 4 is I4, the required field, so it is set while the others stay null; it also
    // identifies the row below.
    second[4] = Variant(2);
    ds.AppendRecord(second);
    second[4] = Variant(3);
    ds.AppendRecord(second);
    // The merge turns the three rows into original data. The edit, delete and append that follow
    // then leave one change of each type in the log and three visible rows.
    ds.MergeChangeLog();
    ds.First();
    ds.Edit();
    ds.FieldByName(u"S"_s).SetAsString(u"cambiado"_s);
    ds.Post();
    ds.Next();
    ds.Delete();
    ds.Append();
    ds.FieldByName(u"I4"_s).SetAsInteger(4);
    ds.Post();
    ASSERT_EQ(ds.ChangeCount(), 3);

    QTemporaryDir dir;
    const QString file = dir.filePath(u"export.xml"_s);
    ds.SaveToFile(file);
    TClientDataSet copy;
    // The copy has no fields of its own, so its whole structure comes from the packet.
    copy.LoadFromFile(file);

    ASSERT_EQ(copy.FieldCount(), ds.FieldCount());
    for (int f = 0; f < ds.FieldCount(); ++f) {
        EXPECT_EQ(copy.Fields(f).FieldName(), ds.Fields(f).FieldName());
        EXPECT_EQ(copy.Fields(f).DataType(), ds.Fields(f).DataType()) << f;
        EXPECT_EQ(copy.Fields(f).Size(), ds.Fields(f).Size()) << f;
        EXPECT_EQ(copy.Fields(f).Required(), ds.Fields(f).Required()) << f;
    }
    ASSERT_EQ(copy.RecordCount(), 3);
    EXPECT_EQ(copy.ChangeCount(), 3);
    copy.First();
    EXPECT_EQ(copy.UpdateStatus(), TUpdateStatus::usModified);
    EXPECT_EQ(copy.FieldByName(u"S"_s).AsString(), u"cambiado"_s);
    // The old value must travel too, or the loaded copy could not undo the edit.
    EXPECT_EQ(copy.FieldByName(u"S"_s).OldValue(), full[0]);
    // Starts at 1 because S, field 0, was edited and is checked above.
    for (int f = 1; f < ds.FieldCount(); ++f)
        EXPECT_EQ(copy.Fields(f).AsVariant(), full[f]) << copy.Fields(f).FieldName().toStdString();
    copy.Next();
    EXPECT_EQ(copy.UpdateStatus(), TUpdateStatus::usUnmodified);
    // The row with key 2 was deleted, so the second visible row is the one with key 3.
    EXPECT_EQ(copy.FieldByName(u"I4"_s).AsInteger(), 3);
    EXPECT_TRUE(copy.FieldByName(u"S"_s).IsNull());
    copy.Next();
    EXPECT_EQ(copy.UpdateStatus(), TUpdateStatus::usInserted);

    copy.CancelUpdates(); // the deleted row was carried too
    QList<int> keys;
    for (copy.First(); !copy.Eof(); copy.Next())
        keys << copy.FieldByName(u"I4"_s).AsInteger();
    // Cancelling brings key 2 back in its old place and removes the appended key 4.
    EXPECT_EQ(keys, (QList<int>{2147483647, 2, 3}));
}

TEST(DataPacket, MalformedPacketsAreRefusedWithTheirPlace)
{
    // Declares one integer column A and stops inside ROWDATA, so a case only adds its row and the
    // closing tags.
    const QString head = u"<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                         u"<FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA>"_s;
    // Says is a piece of text the error message must contain: a line reference, or the name or
    // value that was refused. The last case leaves DATAPACKET unclosed.
    struct Case {
        QString Xml;
        const char16_t *Says;
    } cases[] = {
        {u"esto no es XML"_s, u"línea 1"},
        {u"<OTRO/>"_s, u"DATAPACKET"},
        {u"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"xx\"/></FIELDS></METADATA></DATAPACKET>"_s,
         u"'xx'"},
        {head + u"<ROW B=\"1\"/></ROWDATA></DATAPACKET>"_s, u"B"},
        {head + u"<ROW A=\"uno\"/></ROWDATA></DATAPACKET>"_s, u"uno"},
        {head + u"<ROW RowState=\"8\" A=\"1\"/></ROWDATA></DATAPACKET>"_s, u"original"},
        {head + u"<ROW A=\"1\"/></ROWDATA>"_s, u"línea"},
    };
    for (const Case &c : cases) {
        TClientDataSet ds;
        try {
            ds.SetXMLData(c.Xml);
            ADD_FAILURE() << "accepted: " << c.Xml.toStdString();
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf16(c.Says))) << e.Message().toStdString();
        }
        // A refused packet must leave the dataset closed.
        EXPECT_FALSE(ds.Active());
    }
    TClientDataSet ds;
    // A file that cannot be opened raises EInOutError, unlike bad content, which raises
    // EDatabaseError.
    EXPECT_THROW(ds.LoadFromFile(u"/nonexistent/packet.xml"_s), EInOutError);
}

TEST(DataPacket, PersistentFieldsTakeThePacketsColumnsByName)
{
    TClientDataSet errors;
    // Defining the field before loading makes the dataset keep its own structure, so the packet's
    // OTRO column is not added and the field count stays 1.
    errors.AddField(u"TEX_EROR"_s, TFieldType::ftMemo);
    // TEX_EROR is second in the packet but first in the dataset, so matching by position would
    // read the wrong column. The character references must come back as a real carriage return and
    // line feed.
    errors.SetXMLData(
        u"<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        u"<FIELD attrname=\"OTRO\" fieldtype=\"i4\"/>"
        u"<FIELD attrname=\"TEX_EROR\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
        u"</FIELDS></METADATA><ROWDATA><ROW OTRO=\"1\" TEX_EROR=\"Falta el archivo&#13;&#10;x.pdf\"/>"
        u"</ROWDATA></DATAPACKET>"_s);
    ASSERT_EQ(errors.FieldCount(), 1);
    EXPECT_EQ(errors.FieldByName(u"TEX_EROR"_s).AsString(), u"Falta el archivo\r\nx.pdf"_s);
}

} // namespace
