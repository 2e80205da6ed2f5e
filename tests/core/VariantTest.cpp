/*
 * Checks the variant value type and its JSON form. The first tests build values directly and read
 * them back through the conversions, which either give a result or throw EConvertError. Later ones
 * pass values through QVariant and JSON and back, and hand the JSON reader malformed input that it
 * must refuse with the same exception. Equality takes the kind into account as well as the value,
 * so a round trip that returns the right number under the wrong kind still fails.
 */
#include "core/Variant.h"
#include "core/Errors.h"
#include "core/VariantJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace kferrox;
using K = Variant::Kind;

TEST(Variant, EmptyAndNullAreDistinct)
{
    EXPECT_TRUE(Variant().IsEmpty());
    EXPECT_TRUE(Variant::Null().IsNull());
    EXPECT_FALSE(Variant() == Variant::Null());
    EXPECT_EQ(Variant().ToString(), QString());
    EXPECT_EQ(Variant::Null().ToString(), QString());
    // Empty reads as 0 but Null throws, although both give the same empty text.
    EXPECT_EQ(Variant().ToInt(), 0);
    EXPECT_THROW(Variant::Null().ToInt(), EConvertError);
}

TEST(Variant, SmallIntIsNotInteger)
{
    EXPECT_EQ(Variant::SmallInt(5).kind(), K::SmallInt);
    EXPECT_EQ(Variant(5).kind(), K::Integer);
    EXPECT_FALSE(Variant::SmallInt(5) == Variant(5));
    EXPECT_EQ(Variant::SmallInt(5).ToInt(), 5);
}

// When IntOk is false, Int is ignored and ToInt64 must throw.
struct ConversionCase {
    Variant Value;
    const char *Text;
    bool IntOk;
    qint64 Int;
};

TEST(Variant, Conversions)
{
    // Text keeps its spaces in ToString, yet they do not stop the integer conversion. True
    // converts to -1, and empty text throws instead of counting as zero.
    const ConversionCase cases[] = {
        {Variant(u"  42 "), "  42 ", true, 42},
        {Variant(u"abc"), "abc", false, 0},
        {Variant(2.5), "2.5", true, 2}, // half to even
        {Variant(3.5), "3.5", true, 4},
        {Variant(true), "True", true, -1},
        {Variant(qint64(1) << 40), "1099511627776", true, qint64(1) << 40},
        {Variant(u""), "", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(c.Value.ToString(), QString::fromUtf8(c.Text));
        if (c.IntOk)
            EXPECT_EQ(c.Value.ToInt64(), c.Int);
        else
            EXPECT_THROW(c.Value.ToInt64(), EConvertError);
    }
    // 2^40 passes ToInt64 in the table above but does not fit 32 bits, so ToInt must throw instead
    // of cutting it down.
    EXPECT_THROW((Variant(qint64(1) << 40)).ToInt(), EConvertError);
    EXPECT_THROW(Variant(u"x").ToDouble(), EConvertError);
    EXPECT_THROW(Variant(u"maybe").ToBool(), EConvertError);
    EXPECT_TRUE(Variant(u"TRUE").ToBool());
}

TEST(Variant, ArraysAreZeroBasedAndBoundsChecked)
{
    Variant a = Variant::Array({Variant(u"x"), Variant(1), Variant::Array({Variant(2.0)})});
    // The high bound is the last index, so three elements give 2, while ArrayCount gives the
    // number of elements.
    EXPECT_EQ(a.ArrayHighBound(), 2);
    EXPECT_EQ(a[0].ToString(), u"x");
    EXPECT_EQ(a[2][0].ToDouble(), 2.0);
    EXPECT_THROW(a[3], EConvertError);
    EXPECT_THROW(Variant(1)[0], EConvertError);
    // Indexing yields a reference into the array, so the assignment replaces the element and may
    // change its kind, here from integer to string.
    a[1] = Variant(u"changed");
    EXPECT_EQ(a[1].ToString(), u"changed");
    EXPECT_EQ(Variant::ArrayOfSize(4).ArrayCount(), 4);
    EXPECT_TRUE(Variant::ArrayOfSize(4)[3].IsEmpty());
}

TEST(Variant, DateTimeText)
{
    // The settings are shared state; resetting them keeps an earlier change from altering the
    // expected text.
    FormatSettings() = TFormatSettings();
    const Variant d(TDateTime::EncodeDate(2026, 12, 22));
    EXPECT_EQ(d.ToString(), u"22/12/2026");
    // Days are whole numbers and times fractions of a day, so 10:30 adds 0.4375 to the date.
    EXPECT_EQ(
        Variant(u"22/12/2026 10:30").ToDateTime(),
        TDateTime(TDateTime::EncodeDate(2026, 12, 22).Value() + TDateTime::EncodeTime(10, 30, 0, 0).Value()));
}

TEST(Variant, QVariantBoundary)
{
    EXPECT_TRUE(Variant::FromQVariant(QVariant()).IsEmpty());
    // A QVariant that has a type but no value becomes Null; one without a type becomes Empty.
    EXPECT_TRUE(Variant::FromQVariant(QVariant(QMetaType(QMetaType::Int))).IsNull());
    EXPECT_EQ(Variant::FromQVariant(QVariant::fromValue<short>(3)).kind(), K::SmallInt);
    EXPECT_EQ(Variant::FromQVariant(Variant(u"á").ToQVariant()).ToString(), u"á");
}

TEST(VariantJson, RoundTripsEveryKind)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so passing it through one would
    // return a different number. The byte array starts with a zero byte, hence its explicit
    // length.
    const Variant values[] = {Variant(),
                              Variant::Null(),
                              Variant(true),
                              Variant::SmallInt(-7),
                              Variant(123456),
                              Variant(qint64(9007199254740993LL)),
                              Variant(0.1),
                              Variant(TDateTime(45000.75)),
                              Variant(u"ñandú"),
                              Variant(QByteArray("\0\1\2", 3)),
                              Variant::Array({Variant(1), Variant::Array({Variant::Null()})})};
    for (const Variant &v : values) {
        SCOPED_TRACE(Variant::KindName(v.kind()).toStdString());
        EXPECT_TRUE(VariantFromJson(VariantToJson(v)) == v);
    }
}

TEST(VariantJson, RejectsMalformed)
{
    const char *bad[] = {R"("text")",
                         R"({"t":"int","v":"1"})",
                         R"({"t":"smallint","v":70000})",
                         R"({"t":"int","v":1.5})",
                         R"({"t":"int","v":2.2e29})",
                         R"({"t":"smallint","v":-1e98})",
                         R"({"t":"int","v":9223372036854775808})",
                         R"({"t":"bytes","v":"***"})",
                         R"({"t":"nope"})",
                         R"({"t":"array","v":[1]})"};
    for (const char *json : bad) {
        SCOPED_TRACE(json);
        // The array brackets let a bare string, the first case, be parsed as part of a document.
        const auto doc = QJsonDocument::fromJson(QByteArray("[") + json + "]");
        EXPECT_THROW(VariantFromJson(doc.array().at(0)), EConvertError);
    }
}

TEST(VariantJson, WholeNumbersStopAtSixtyFourBits)
{
    // The limits are not symmetric: -2^63 is the smallest qint64 and is accepted, while 2^63 is
    // one past the largest and gives nullopt.
    struct Case {
        double value;
        std::optional<qint64> whole;
    } cases[] = {{0, 0},
                 {-42, -42},
                 {1.5, std::nullopt},
                 {-9223372036854775808.0, std::numeric_limits<qint64>::min()},
                 {9223372036854775808.0, std::nullopt},
                 {2.2e29, std::nullopt},
                 {-1e98, std::nullopt},
                 {std::numeric_limits<double>::infinity(), std::nullopt},
                 {std::numeric_limits<double>::quiet_NaN(), std::nullopt}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(JsonWholeNumber(QJsonValue(c.value)), c.whole);
    }
    EXPECT_EQ(JsonWholeNumber(QJsonValue(QStringLiteral("7"))), std::nullopt);
}
