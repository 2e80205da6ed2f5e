// Filter expressions and locating records, as tables over the countries fixture.
#include "core/Errors.h"
#include "tests/data/dataset/DataSetFixtures.h"

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Sees only the records that pass the active filter, in record order, and leaves the cursor on the
// last of them.
QStringList Codes(TDataSet &ds)
{
    QStringList codes;
    for (ds.First(); !ds.Eof(); ds.Next())
        codes << ds.FieldByName(u"cod_pais"_s).AsString();
    return codes;
}

TEST(Filter, ExpressionsSelectTheMatchingRecords)
{
    // The fixture's codes in record order are 0, 57, 58, 51, 593, 1. A null ind_pais, as in 0 and
    // 593, fails comparisons and is found only by IS NULL. A field standing alone passes when it
    // is not zero, which drops 58. A trailing * matches a prefix unless foNoPartialCompare makes
    // it an ordinary character. Dates are read day first: 15/03/2023 is day 45000, the exact value
    // of record 57, so > leaves that record out.
    struct Case {
        const char16_t *Filter;
        TFilterOptions Options;
        const char16_t *Codes; // comma-separated, in record order
    } cases[] = {
        {u"cod_pais > 0", 0, u"57,58,51,593,1"},
        {u"COD_PAIS >= 57 and cod_pais <> 593", 0, u"57,58"},
        {u"cod_pais = 1 OR (ind_pais = 1 AND NOT abr_pais = 'PE')", 0, u"57,1"},
        {u"ind_pais IS NULL", 0, u"0,593"},
        {u"ind_pais is not null and ind_pais < 2", 0, u"57,58,51"},
        {u"nom_pais = 'E*'", 0, u"593,1"},
        {u"nom_pais = 'e*'", foCaseInsensitive, u"593,1"},
        {u"nom_pais = 'E*'", foNoPartialCompare, u""},
        {u"nom_pais LIKE '%ia'", 0, u"57"},
        {u"nom_pais NOT LIKE '%a%'", 0, u"51"},
        {u"abr_pais IN ('CO', 'PE', 'XX')", 0, u"57,51"},
        {u"cod_pais > '57'", 0, u"58,593"},
        {u"fec_alta > '15/03/2023'", 0, u"58,51,593"},
        {u"[nom_pais] = 'Perú'", 0, u"51"},
        {u"ind_pais", 0, u"57,51,1"},
        {u"cod_pais > -1 AND cod_pais < 1.5", 0, u"0,1"},
        {u"nom_pais = 'it''s'", 0, u""},
    };
    for (const Case &c : cases) {
        // A new dataset for each case, so no filter or option carries over. Filtering is turned on
        // last, when the options and the text are both in place.
        TClientDataSet ds;
        test::MakeCountries(ds);
        ds.SetFilterOptions(c.Options);
        ds.SetFilter(QString::fromUtf16(c.Filter));
        ds.SetFiltered(true);
        const QString expected = QString::fromUtf16(c.Codes);
        // Splitting an empty string gives a list with one empty entry, not an empty list, so a
        // case without matches needs its own branch.
        EXPECT_EQ(Codes(ds), expected.isEmpty() ? QStringList() : expected.split(u','))
            << QString::fromUtf16(c.Filter).toStdString();
        // RecordCount counts the passing records only: "57,58" has one comma, so two are expected.
        EXPECT_EQ(ds.RecordCount(), expected.isEmpty() ? 0 : expected.count(u',') + 1);
    }
}

TEST(Filter, MalformedExpressionsAreRefusedWithTheirPosition)
{
    // Positions count from 1. "cod_pais >" has ten characters, so the missing operand is reported
    // at position 11.
    struct Case {
        const char16_t *Filter;
        const char16_t *Says;
    } cases[] = {
        {u"cod_pais >", u"posición 11"},   {u"(cod_pais > 0", u"paréntesis"},
        {u"nom_pais = 'Perú", u"comilla"}, {u"cod_pais > 0 cod_pais", u"sobra"},
        {u"cod_pais IS 0", u"NULL"},       {u"cod_pais # 3", u"carácter"},
    };
    TClientDataSet ds;
    test::MakeCountries(ds);
    for (const Case &c : cases) {
        try {
            // Filtering is off here, which shows that the syntax is checked as soon as the text is
            // set, not when the filter is first applied.
            ds.SetFilter(QString::fromUtf16(c.Filter));
            ADD_FAILURE() << "accepted: " << QString::fromUtf16(c.Filter).toStdString();
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf16(c.Says))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf16(c.Filter))) << e.Message().toStdString();
        }
    }
    ds.SetFilter(u"no_such_field > 0"_s); // names are checked when the filter applies
    EXPECT_THROW(ds.SetFiltered(true), EDatabaseError);
    // A failed switch-on must leave the dataset as it was: not filtered, with all six records in
    // view.
    EXPECT_FALSE(ds.Filtered());
    EXPECT_EQ(ds.RecordCount(), 6);
}

TEST(Filter, FollowsEditsAndHandlers)
{
    TClientDataSet ds;
    test::MakeCountries(ds);
    ds.SetFilter(u"cod_pais > 0"_s);
    ds.SetFiltered(true);
    ASSERT_EQ(ds.RecordCount(), 5);
    ds.Edit();
    // Every visible record has a code above 0, so whichever one is current stops passing once it
    // is posted with 0, and the count goes from 5 to 4.
    ds.FieldByName(u"cod_pais"_s).SetAsInteger(0);
    ds.Post(); // the edited record no longer passes
    EXPECT_EQ(ds.RecordCount(), 4);
    // The filter hid the record without deleting it, so all six are back.
    ds.SetFiltered(false);
    EXPECT_EQ(ds.RecordCount(), 6);

    ds.OnFilterRecord = [](TDataSet &d) { return d.FieldByName(u"abr_pais"_s).AsString().startsWith(u'E'); };
    // With no expression, the handler alone decides. It keeps a record by returning true, and only
    // EC starts with E.
    ds.SetFilter(QString());
    ds.SetFiltered(true);
    EXPECT_EQ(Codes(ds), QStringList{u"593"_s});
}

TEST(Filter, AnExpressionNamingAnUnknownFieldIsRefusedAndTheActiveOneStays)
{
    TClientDataSet ds;
    test::MakeCountries(ds);
    ds.SetFilter(u"cod_pais > 0"_s);
    ds.SetFiltered(true);
    // The same kind of mistake is accepted while filtering is off, but here the filter is active,
    // so the names are checked at once and the call throws.
    EXPECT_THROW(ds.SetFilter(u"cod_pais > 0 AND cod_inexistente = 1"_s), EDatabaseError);
    EXPECT_EQ(ds.Filter(), u"cod_pais > 0"_s);
    ds.SetFilterOptions(foCaseInsensitive); // the rows are filtered again
    // Reading the rows after a new filtering shows that the old expression is still the one
    // applied, not just the text that Filter() returns.
    EXPECT_EQ(Codes(ds), (QStringList{u"57"_s, u"58"_s, u"51"_s, u"593"_s, u"1"_s}));
}

TEST(Locate, FindsByOneOrSeveralKeys)
{
    // Several keys are separated by semicolons and take their values from an array in the same
    // order. Values are matched across types, so the text 51 finds the number 51, and a null value
    // finds the first record whose field is null, here code 0.
    struct Case {
        const char16_t *Keys;
        Variant Values;
        TLocateOptions Options;
        int Found; // cod_pais of the record found, -1 for none
    } cases[] = {
        {u"cod_pais", Variant(58), 0, 58},
        {u"COD_PAIS", Variant(u"51"), 0, 51},
        {u"nom_pais", Variant(u"ecuador"), 0, -1},
        {u"nom_pais", Variant(u"ecuador"), loCaseInsensitive, 593},
        {u"nom_pais", Variant(u"Esta"), loPartialKey, 1},
        {u"nom_pais", Variant(u"esta"), loPartialKey | loCaseInsensitive, 1},
        {u"ind_pais;abr_pais", Variant::Array({Variant(1), Variant(u"PE")}), 0, 51},
        {u"ind_pais", Variant::Null(), 0, 0},
        {u"fec_alta", Variant(TDateTime(45001.5)), 0, 58},
    };
    for (const Case &c : cases) {
        TClientDataSet ds;
        test::MakeCountries(ds);
        // Starting on the last record, code 1, shows that the search also covers the records
        // before the cursor. It also gives a failed search a known place to stay.
        ds.Last();
        const bool found = ds.Locate(QString::fromUtf16(c.Keys), c.Values, c.Options);
        EXPECT_EQ(found, c.Found >= 0) << QString::fromUtf16(c.Keys).toStdString();
        EXPECT_EQ(ds.FieldByName(u"cod_pais"_s).AsInteger(), found ? c.Found : 1) // not found: stays put
            << QString::fromUtf16(c.Keys).toStdString();
    }
    TClientDataSet ds;
    test::MakeCountries(ds);
    // Two key fields need two values; a single value is refused instead of being matched against
    // the first key.
    EXPECT_THROW(ds.Locate(u"ind_pais;abr_pais"_s, Variant(1)), EDatabaseError);
    // Lookup returns the wanted field of the matching record, and null when there is no match.
    EXPECT_EQ(ds.Lookup(u"abr_pais"_s, Variant(u"VE"), u"nom_pais"_s), Variant(u"Venezuela"));
    EXPECT_TRUE(ds.Lookup(u"abr_pais"_s, Variant(u"XX"), u"nom_pais"_s).IsNull());
}

} // namespace
