// The server's request reader against Qt's JSON reader, which it stands in for: the same
// request from every body it takes, the same refusal of every body that is not JSON, and a
// long text read into its variant whole.

#include "servers/appserver/WireRequest.h"
#include "core/VariantJson.h"
#include "servers/appserver/RequestBody.h"
#include "servers/appserver/WireError.h"
#include "servers/appserver/WireJson.h"
#include "servers/appserver/WireRequestReader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::appserver;
using namespace Qt::StringLiterals;

namespace {

QByteArray Text(const QJsonValue &value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

// A request written out whole, so that two of them compare as text.
QByteArray Describe(const WireRequest &request)
{
    QByteArray text = Text(request.fields);
    auto variant = [](const DecodedVariant &decoded) -> QByteArray {
        return Variant::KindName(decoded.value.kind()).toUtf8() + ' ' + Text(VariantToJson(decoded.value)) +
               " error=" + decoded.error.toUtf8();
    };
    if (request.args)
        for (const DecodedVariant &arg : *request.args)
            text += "\narg " + variant(arg);
    if (request.params)
        for (const WireParam &param : *request.params)
            text += "\nparam " + Text(param.fields) + ' ' + variant(param.value);
    return text;
}

TEST(WireRequestReader, ReadsEveryBodyItTakesAsQtsReaderDoes)
{
    const QByteArray bodies[] = {
        R"({})",
        R"( {"session":"abc","method":"EjecutarSQL","args":[{"t":"array","v":[{"t":"string","v":"UPDATE X SET A = :PST_A"},{"t":"string","v":"Peña \u00e9\ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t"}]},{"t":"empty"},{"t":"string","v":""}]} )",
        R"({"args":[{"t":"smallint","v":7},{"t":"int","v":-2147483648},{"t":"int64","v":"9007199254740993"},{"t":"double","v":1.5e-3},{"t":"datetime","v":45000.25},{"t":"bool","v":true},{"t":"null"},{"t":"bytes","v":"AAEC/w=="}]})",
        // Values that are no typed variant keep their error.
        R"({"args":[1,"x",{"t":"nonsense"},{"t":"int","v":1.5},{"t":"smallint","v":40000},{"t":"bytes","v":"%%"},{"t":"array","v":[{"t":"int","v":1},{"t":"bool","v":2}]},{"v":"x"},{"t":3,"v":"x"},{"t":"string","v":5},{"t":"string"}]})",
        // "v" before "t", and fields a variant does not know.
        R"({"args":[{"v":"antes","t":"string"},{"v":[{"t":"int","v":1}],"t":"array","extra":[1,{"a":null}]}]})",
        R"({"provider":"DtsPTemporal","params":[{"name":"PSM_COD_EMPR","value":{"t":"smallint","v":1}},{"name":"X"},7,{"value":{"t":"int","v":1}}],"packetRecords":-1,"rowFormat":"binary"})",
        R"({"args":"not an array","params":{"name":"x"},"delta":[{"kind":"insert","new":{"A":1,"B":"Ñ","C":null,"D":[true,false],"E":12345678901234567890,"F":-0.5,"G":1E+2}}]})",
        R"({"padding":"caf\u00e9 ÿ 日本語","n":[0,-1,123456789012345678,1e308,-1.25E-10]})",
        // Whole values written with a fraction or an exponent, beyond what a double holds exactly.
        R"({"n":[1e17,-555555555555555555.4555,2.0,1.000,9.3e18,-9223372036854775808.0]})",
        // A name as long as a name may be is kept whole.
        R"({"provider":")" + QByteArray(kMaxNameLength - 1, 'P') + R"(\u00d1","method":"x"})",
    };
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.toStdString());
        RequestBody held(body);
        ASSERT_TRUE(ReadPlainRequest(held, {}, false).has_value()) << "left to Qt's reader";
        const WireRequest expected = WireRequest::FromJson(ParseRequestBody(body));
        RequestBody taken(body);
        EXPECT_EQ(Describe(TakeWireRequest(taken)), Describe(expected));
        EXPECT_EQ(taken.Size(), 0);
    }
}

TEST(WireRequestReader, LeavesWhatItDoesNotTakeToQtsReader)
{
    const QByteArray bodies[] = {
        R"({"a":1,"a":2})", // a name twice
        R"({"args":[{"t":"string","t":"int","v":1}]})",
        "\xEF\xBB\xBF{}",           // a byte-order mark
        R"({"a":"tab	inside"})", // a raw control character
        R"({"a":"\ud800"})",        // half a surrogate pair
        R"({"a":-0})",
        R"({"a":01})",
        R"({"a":1e999})",
        R"({"a":"\x"})",                                               // an escape JSON does not have
        "{\"a\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}", // deeper than 64
        "{\"t\":\"\xEF\xBB\xBFsmallint\"}", // a string opening with a byte-order mark, which Qt drops
    };
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.toStdString());
        RequestBody held(body);
        EXPECT_FALSE(ReadPlainRequest(held, {}, false).has_value());
        // Whatever Qt's reader makes of it stands.
        RequestBody taken(body);
        try {
            const WireRequest expected = WireRequest::FromJson(ParseRequestBody(body));
            EXPECT_EQ(Describe(TakeWireRequest(taken)), Describe(expected));
        } catch (const WireError &expected) {
            EXPECT_THROW(TakeWireRequest(taken), WireError);
        }
    }
}

TEST(WireRequestReader, RefusesBadBodiesInQtsReaderWords)
{
    const QByteArray bodies[] = {
        "",
        "this is not json",
        "[1, 2]",
        "\"text\"",
        "{",
        R"({"a":})",
        R"({"a":1,})",
        R"({"a" 1})",
        R"({"a":"unterminated)",
        "{\"a\":\"\xC3\x28\"}",
        R"({} trailing)",
        QByteArray(2000, '[') + QByteArray(2000, ']'),
        // The rest of the text judged alone, behind the brackets open where plain JSON ended.
        "[" + QByteArray(5000, '0').replace("00", "0,") + "0",
        R"({"a":[{"b":[1,2,{"c":"d"}],"e":)" + QByteArray(3000, ' ') + "}",
        R"({"a":1,"a":2,"b":[1 2]})",
        QByteArray(1024, '[') + QByteArray(1024, ']') + "x",
        QByteArray(1030, '[') + "1",
        QByteArray(100, '[') + "\"\\x\", -0, \"\x01\", \"\\ud800\", 1e999]",
        "\xEF\xBB\xBF{\"a\":[1,2,}",
        R"({"a":"\u12G4"})",
        R"({"a":[.5, 1., tru]})",
        QByteArray("{\"a\":{\"b\":[],\"c\":{}}} \0 trailing", 33),
        "[1,2,3]",
        R"([{"a":1,"a":2}])",
    };
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.left(80).toStdString());
        QString expected;
        try {
            ParseRequestBodyWhole(body);
            ADD_FAILURE() << "Qt's reader took it";
        } catch (const WireError &e) {
            expected = e.Message();
        }
        try {
            ParseRequestBody(body);
            ADD_FAILURE() << "taken";
        } catch (const WireError &e) {
            EXPECT_EQ(e.Message(), expected);
        }
        RequestBody taken(body);
        try {
            TakeWireRequest(taken);
            ADD_FAILURE() << "taken";
        } catch (const WireError &e) {
            EXPECT_EQ(e.Status(), 400);
            EXPECT_EQ(e.Kind(), u"malformed"_s);
            EXPECT_EQ(e.Message(), expected);
        }
    }
}

TEST(WireRequestReader, ANameTooLongIsRefusedAsBeforeWithoutBeingKept)
{
    for (const QString &name : {u"session"_s, u"method"_s, u"provider"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray body = "{\"" + name.toUtf8() + "\":\"" + QByteArray(2 << 20, 'n') + "\"}";
        QString expected;
        try {
            RequiredName(ParseRequestBody(body), name);
        } catch (const WireError &e) {
            expected = e.Message();
        }
        ASSERT_FALSE(expected.isEmpty());
        RequestBody taken(body);
        const WireRequest request = TakeWireRequest(taken);
        EXPECT_LE(request.fields.value(name).toString().size(), kMaxNameLength + 2);
        try {
            RequiredName(request.fields, name);
            ADD_FAILURE() << "taken";
        } catch (const WireError &e) {
            EXPECT_EQ(e.Message(), expected);
        }
    }
}

TEST(WireRequestReader, ReadsALongTextWholeAndGivesTheBodyBack)
{
    // Long enough for the body to live in pages of its own and be given back as it is read.
    QByteArray raw(24 << 20, 'k');
    raw.replace(1000, 2, "\xC3\xB1"); // ñ
    raw[5 << 20] = '"';
    QByteArray text = raw;
    text.insert(5 << 20, '\\');
    const QByteArray body = R"({"unknown":")" + QByteArray(3 << 20, 'u') +
                            R"(","session":"s","args":[{"t":"array","v":[{"t":"string","v":")" + text +
                            R"("}]}],"method":"EjecutarSQL"})";
    RequestBody taken(body);
    const WireRequest request = TakeWireRequest(taken, {u"session"_s, u"method"_s, u"args"_s});
    EXPECT_EQ(taken.Size(), 0);
    EXPECT_FALSE(request.fields.contains(u"unknown"_s));
    EXPECT_EQ(request.fields.value(u"method"_s).toString(), u"EjecutarSQL"_s);
    const VariantArray args = RequestArgs(request);
    ASSERT_EQ(args.size(), 1);
    const QString value = args[0][0].ToString();
    const QString expected = QString::fromUtf8(raw);
    EXPECT_EQ(value.size(), expected.size());
    EXPECT_TRUE(value == expected);
}

} // namespace
