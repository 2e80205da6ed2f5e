// Cursor, states, fields and events of the in-memory record store.
#include "data/dataset/TClientDataSet.h"
#include "tests/data/dataset/DataSetFixtures.h"

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Goes back to the first record before collecting. The loop ends only when Eof is true, so the
// cursor is left on the last record and a caller that needs another one must move it afterwards.
QStringList Walk(TDataSet &ds, const QString &field)
{
    QStringList seen;
    for (ds.First(); !ds.Eof(); ds.Next())
        seen << ds.FieldByName(field).AsString();
    return seen;
}

TEST(DataSet, CursorWalksForwardAndBackWithPlatformEofBof)
{
    TClientDataSet ds;
    test::MakeCountries(ds);
    EXPECT_EQ(ds.RecordCount(), 6);
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(Walk(ds, u"abr_pais"_s), (QStringList{u""_s, u"CO"_s, u"VE"_s, u"PE"_s, u"EC"_s, u"US"_s}));
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 6); // Next at the last record stays on it
    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName(u"ABR_PAIS"_s).AsString(), u"EC"_s); // names are case-insensitive
    // Prior left the cursor on record 5, so only four of the ten steps back are possible. MoveBy
    // returns the signed distance really moved, here 1 - 5 = -4, and the cut-short move sets Bof.
    EXPECT_EQ(ds.MoveBy(-10), -4);
    EXPECT_TRUE(ds.Bof());
    ds.SetRecNo(3);
    EXPECT_EQ(ds.FieldByName(u"cod_pais"_s).AsInteger(), 58);

    // With no records the cursor is at both ends at once and RecNo is 0, outside the usual range
    // that starts at 1. Reading a field there gives null instead of throwing.
    TClientDataSet empty;
    empty.AddField(u"x"_s, TFieldType::ftInteger);
    empty.CreateDataSet();
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.Bof());
    EXPECT_EQ(empty.RecNo(), 0);
    EXPECT_TRUE(empty.FieldByName(u"x"_s).IsNull());
}

TEST(DataSet, FieldsConvertToTheirTypeAndReportBadValues)
{
    TClientDataSet ds;
    test::MakeCountries(ds);
    ds.Locate(u"cod_pais"_s, Variant(57));
    // The reference is taken once and used before, during and after the edit: a field reads
    // whatever the current record or its edit buffer holds at that moment.
    TField &code = ds.FieldByName(u"cod_pais"_s);
    EXPECT_EQ(code.AsVariant().kind(), Variant::Kind::SmallInt);
    EXPECT_EQ(code.AsString(), u"57"_s);
    EXPECT_DOUBLE_EQ(code.AsFloat(), 57.0);
    EXPECT_EQ(ds.FieldByName(u"fec_alta"_s).AsDateTime(), TDateTime(45000.0));
    EXPECT_EQ(ds.FieldByName(u"nom_pais"_s).Size(), 40);
    EXPECT_EQ(code.DisplayLabel(), u"cod_pais"_s);

    ds.Edit();
    // The blanks around the number are ignored, and the value is stored in the field's own type, a
    // small integer, not as text.
    code.SetAsString(u" 60 "_s);
    EXPECT_EQ(code.AsVariant(), Variant::SmallInt(60));
    // Text that is no number fails in conversion. 40000 is a number but lies above 32767, the top
    // of a 16-bit integer, so the field refuses it with the other error type. Neither refusal ends
    // the edit, as the writes below still work.
    EXPECT_THROW(code.SetAsString(u"sesenta"_s), EConvertError);
    EXPECT_THROW(code.SetAsInteger(40000), EDatabaseError);
    ds.FieldByName(u"nom_pais"_s).SetAsString(QString(50, u'x'));
    EXPECT_EQ(ds.FieldByName(u"nom_pais"_s).AsString().size(), 40); // string fields hold their size
    ds.FieldByName(u"ind_pais"_s).SetAsString(u""_s);
    EXPECT_TRUE(ds.FieldByName(u"ind_pais"_s).IsNull()); // blank text clears a number
    EXPECT_EQ(ds.FieldByName(u"ind_pais"_s).AsInteger(), 0);
    // Drops the whole edit buffer, so the accepted 60 goes too and the field reads 57 again.
    ds.Cancel();
    EXPECT_EQ(code.AsInteger(), 57);

    EXPECT_THROW(code.SetAsInteger(1), EDatabaseError); // browsing: not in edit mode
    EXPECT_THROW(ds.FieldByName(u"no_existe"_s), EDatabaseError);
}

TEST(DataSet, EditInsertAppendPostCancelDelete)
{
    TClientDataSet ds;
    test::MakeCountries(ds);
    QStringList events;
    ds.BeforePost = [&](TDataSet &) { events << u"BeforePost"_s; };
    ds.AfterPost = [&](TDataSet &) { events << u"AfterPost"_s; };
    // Runs for Insert and for Append, once the new record can already be written to.
    ds.OnNewRecord = [&](TDataSet &d) { d.FieldByName(u"ind_pais"_s).SetAsInteger(9); };

    ds.SetRecNo(2);
    ds.Insert();
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(ds.FieldByName(u"ind_pais"_s).AsInteger(), 9);
    EXPECT_FALSE(ds.Modified()); // defaults from OnNewRecord do not count as a change
    ds.Next();                   // leaving an untouched new record drops it
    EXPECT_EQ(ds.RecordCount(), 6);

    // Insert places the new record before the current one. With the cursor on 57 at position 2,
    // code 52 takes position 2 and 57 moves to 3.
    ds.SetRecNo(2);
    ds.Insert();
    ds.FieldByName(u"cod_pais"_s).SetAsInteger(52);
    ds.FieldByName(u"nom_pais"_s).SetAsString(u"México"_s);
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.RecordCount(), 7);
    EXPECT_EQ(Walk(ds, u"cod_pais"_s).mid(0, 3), (QStringList{u"0"_s, u"52"_s, u"57"_s}));

    ds.Append();
    // The refused Post leaves the record in insert state, so the missing code can be filled in and
    // the same record posted again.
    EXPECT_THROW(ds.Post(), EDatabaseError); // cod_pais is required
    ds.FieldByName(u"cod_pais"_s).SetAsInteger(34);
    ds.Post();
    EXPECT_EQ(ds.RecNo(), 8);

    // Record 3 is now code 57, pushed down one place by the insert above.
    ds.SetRecNo(3);
    ds.Edit();
    ds.FieldByName(u"nom_pais"_s).SetAsString(u"República de Colombia"_s);
    ds.Next(); // moving posts a changed record
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    // In order: the pair for code 52, a lone BeforePost for the refused append, the pair for its
    // second try, and the pair for the post made by Next. The untouched insert that was dropped
    // adds nothing.
    EXPECT_EQ(events, (QStringList{u"BeforePost"_s, u"AfterPost"_s, u"BeforePost"_s, u"BeforePost"_s,
                                   u"AfterPost"_s, u"BeforePost"_s, u"AfterPost"_s}));
    ds.Prior();
    EXPECT_EQ(ds.FieldByName(u"nom_pais"_s).AsString(), u"República de Colombia"_s);

    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 7);
    EXPECT_EQ(ds.FieldByName(u"cod_pais"_s).AsInteger(), 58); // the next record becomes current
    // The last record is the appended 34. No record follows it to become current, so the cursor
    // falls back to code 1.
    ds.Last();
    ds.Delete();
    EXPECT_EQ(ds.FieldByName(u"cod_pais"_s).AsInteger(), 1); // deleting the last moves back
}

TEST(DataSet, BookmarksCalculatedFieldsAndClose)
{
    TClientDataSet ds;
    ds.AddField(u"nom_empl"_s, TFieldType::ftString, 40);
    ds.AddField(u"ape_empl"_s, TFieldType::ftString, 40);
    ds.AddField(u"DtfNmbEmpleado"_s, TFieldType::ftString, 50, false, TFieldKind::fkCalculated);
    // The handler may write the calculated field while the dataset is only browsing, which an
    // ordinary field would refuse. It works from the other fields of the current record, so the
    // result changes as the cursor moves.
    ds.OnCalcFields = [](TDataSet &d) {
        d.FieldByName(u"DtfNmbEmpleado"_s)
            .SetAsString(d.FieldByName(u"ape_empl"_s).AsString() + u' ' +
                         d.FieldByName(u"nom_empl"_s).AsString());
    };
    ds.CreateDataSet();
    // Two values for three fields: they fill the stored fields in order, and the calculated one is
    // left to the handler.
    ds.AppendRecord({Variant(u"Ana"), Variant(u"Ruiz")});
    ds.AppendRecord({Variant(u"Luis"), Variant(u"Gómez")});
    EXPECT_EQ(ds.FieldByName(u"DtfNmbEmpleado"_s).AsString(), u"Gómez Luis"_s);

    const TBookmark mark = ds.GetBookmark();
    ds.First();
    EXPECT_EQ(ds.FieldByName(u"DtfNmbEmpleado"_s).AsString(), u"Ruiz Ana"_s);
    ds.GotoBookmark(mark);
    EXPECT_EQ(ds.RecNo(), 2);
    // The mark belongs to this record and not to position 2, so once the record is gone the mark
    // is refused instead of landing on a neighbour.
    ds.Delete();
    EXPECT_THROW(ds.GotoBookmark(mark), EDatabaseError);

    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 3);           // persistent fields stay
    EXPECT_THROW(ds.Open(), EDatabaseError); // an in-memory dataset has nothing to reopen
}

} // namespace
