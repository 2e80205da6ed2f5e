/*
 * Checks the steps that turn a written SQL statement into one an engine can run. Conditional
 * blocks are cut down to one engine, parameter names are collected from the text, and named
 * parameters can be replaced by positional marks. The parameter list takes its types from the
 * names, converts each value as it is set, and can be brought in line with a new statement. The
 * tests share no state: each builds its own input, mostly as a table of cases.
 */
#include "data/dataset/SqlText.h"
#include "core/Errors.h"
#include "data/dataset/TParams.h"

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

TEST(SqlText, ParamNamesInOrderOfFirstAppearanceOutsideLiterals)
{
    // A repeated name is listed once, with the spelling of its first appearance. Colons inside
    // quotes, in comments or in a :: cast start no parameter. A doubled quote does not end the
    // literal, and a line comment stops at the line break, so :P_Z after it is still found.
    struct Case {
        const char16_t *Sql;
        QStringList Names;
    } cases[] = {
        {u"SELECT * FROM GN_NOTAS WHERE FOR_NOTA LIKE :PST_FOR_NOTA AND USU_NOTA = :pst_usu OR FOR_NOTA = "
         u":PST_FOR_NOTA",
         {u"PST_FOR_NOTA"_s, u"pst_usu"_s}},
        {u"SELECT ':NO', \"a:b\" FROM T WHERE X = :P_X", {u"P_X"_s}},
        {u"SELECT x::int FROM t WHERE y = :PIN_Y -- :IGNORED\n AND z = /* :ALSO */ :P_Z",
         {u"PIN_Y"_s, u"P_Z"_s}},
        {u"SELECT 'it''s :not' FROM t WHERE a=:A1", {u"A1"_s}},
        {u"SELECT 1", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SqlParamNames(QString::fromUtf16(c.Sql)), c.Names)
            << QString::fromUtf16(c.Sql).toStdString();
}

TEST(SqlText, PositionalFormKeepsEveryOccurrence)
{
    const PositionalSql p = SqlToPositional(u"UPDATE T SET A = :A WHERE B = ':A' AND C = :C OR D = :A"_s);
    EXPECT_EQ(p.Text, u"UPDATE T SET A = ? WHERE B = ':A' AND C = ? OR D = ?"_s);
    // One name for each question mark, in order, so a repeated parameter is bound again: the third
    // mark takes the value of A, as the first does. The ':A' in quotes is plain text and gets no
    // mark.
    EXPECT_EQ(p.Occurrences, (QStringList{u"A"_s, u"C"_s, u"A"_s}));
}

TEST(SqlText, ConditionalBlocksKeepOnlyTheNamedEngine)
{
    // Text outside the blocks is kept exactly. For MSSQL the blank before {fi} and the one after
    // it both remain, which is why two spaces are expected. An engine that neither block names
    // loses both.
    const QString logUpdate = u"SET TXT_ERRO = {IF MSSQL}CAST(TXT_ERRO AS NVARCHAR(MAX)) + {fi}"
                              u"{IF ORA}TXT_ERRO || CHR(13)||CHR(10) ||{fi} :PST_TXT_ERRO"_s;
    struct Case {
        QString Sql;
        const char16_t *Engine;
        QString Expected;
    } cases[] = {
        {logUpdate, u"MSSQL", u"SET TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) +  :PST_TXT_ERRO"_s},
        {logUpdate, u"ORA", u"SET TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO"_s},
        {logUpdate, u"SQLITE", u"SET TXT_ERRO =  :PST_TXT_ERRO"_s},
        {logUpdate, u"PG", u"SET TXT_ERRO =  :PST_TXT_ERRO"_s},
        {u"SELECT * FROM GN_DLOGE {if mssql}WITH (NOLOCK){FI} WHERE 1=1"_s, u"MSSQL",
         u"SELECT * FROM GN_DLOGE WITH (NOLOCK) WHERE 1=1"_s},
        {u"SELECT * FROM GN_DLOGE { IF MSSQL }WITH (NOLOCK){ fi } WHERE 1=1"_s, u"ora",
         u"SELECT * FROM GN_DLOGE  WHERE 1=1"_s},
        {u"no blocks"_s, u"MSSQL", u"no blocks"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandConditionalBlocks(c.Sql, QString::fromUtf16(c.Engine)), c.Expected)
            << c.Sql.toStdString() << " on " << QString::fromUtf16(c.Engine).toStdString();
    // A missing {fi} is an error even when the block names the current engine and its content
    // would be kept.
    EXPECT_THROW(ExpandConditionalBlocks(u"SELECT {IF ORA} x"_s, u"ORA"_s), EDatabaseError);
}

TEST(Params, TypedByNameAndConvertedWhenSet)
{
    // The prefix sets the type: PSM_ small integer, PIN_ integer, PST_ string, PDT_ date and time.
    // Other names stay ftUnknown and hold the value as given. A typed parameter converts on
    // setting, so "42" is stored as the number 42 and 7 as the text "7".
    struct Case {
        const char16_t *Name;
        TFieldType Type;
        Variant Given;
        Variant Stored;
    } cases[] = {
        {u"PSM_COD_EMPR", TFieldType::ftSmallint, Variant(12), Variant::SmallInt(12)},
        {u"PIN_RMT_LOGP", TFieldType::ftInteger, Variant(u"42"), Variant(42)},
        {u"PST_COD_USUA", TFieldType::ftString, Variant(7), Variant(u"7")},
        {u"PDT_FEC_PROC", TFieldType::ftDateTime, Variant(45000.5), Variant(TDateTime(45000.5))},
        {u"P_COD_PROG", TFieldType::ftUnknown, Variant(u"KFERROX"), Variant(u"KFERROX")},
        {u"COD_EMPR", TFieldType::ftUnknown, Variant(3), Variant(3)},
    };
    TParams params;
    for (const Case &c : cases) {
        TParam &p = params.CreateParam(QString::fromUtf16(c.Name));
        EXPECT_EQ(p.DataType(), c.Type) << QString::fromUtf16(c.Name).toStdString();
        p.SetValue(c.Given);
        EXPECT_EQ(p.Value(), c.Stored) << QString::fromUtf16(c.Name).toStdString();
    }
    EXPECT_THROW(params.ParamByName(u"PSM_COD_EMPR"_s).SetAsString(u"doce"_s), EConvertError);
    // 70000 is a valid number but above 32767, the limit of a small integer, so it is refused
    // instead of being cut down.
    EXPECT_THROW(params.ParamByName(u"PSM_COD_EMPR"_s).SetAsInteger(70000), EDatabaseError);
    EXPECT_THROW(params.ParamByName(u"NOPE"_s), EDatabaseError);
}

TEST(Params, FollowTheCommandTextKeepingValuesAndDeclaredOnes)
{
    TParams params;
    params.CreateParam(TFieldType::ftInteger, u"DECLARED"_s).SetAsInteger(5);
    params.ParseSQL(u"SELECT * FROM T WHERE A = :PSM_A AND B = :P_B"_s);
    params.ParamByName(u"psm_a"_s).SetAsInteger(1);
    // A is in both statements and keeps its value 1, P_B is dropped, and PST_C arrives as null.
    // DECLARED was created by hand and no statement names it, yet it stays, which makes three.
    params.ParseSQL(u"SELECT * FROM T WHERE A = :PSM_A AND C = :PST_C"_s);
    ASSERT_EQ(params.Count(), 3);
    EXPECT_EQ(params.ParamByName(u"DECLARED"_s).AsInteger(), 5);
    EXPECT_EQ(params.ParamByName(u"PSM_A"_s).Value(), Variant::SmallInt(1));
    EXPECT_EQ(params.FindParam(u"P_B"_s), nullptr);
    EXPECT_TRUE(params.ParamByName(u"PST_C"_s).IsNull());
}
