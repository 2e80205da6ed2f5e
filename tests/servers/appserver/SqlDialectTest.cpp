// The translation of the module's SQL dialect, as a table of texts in and texts out.

#include "servers/appserver/SqlDialect.h"
#include "core/Errors.h"
#include "servers/appserver/PgStatement.h"

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::appserver;
using namespace Qt::StringLiterals;

namespace {

// Runs SQL texts through SqlDialect::Translate and compares the outcome with two tables: one of
// texts that translate, with the SQL and placeholders expected, and one of texts that must be
// refused, with a piece of the error message. Each table feeds its own parameterized suite, in
// which every row becomes a named test. Two plain tests at the end cover how a statement is
// classified and how parameter names are gathered. No database is opened, so the results are
// judged as text alone.
constexpr SqlEngine L = SqlEngine::SQLite;
constexpr SqlEngine P = SqlEngine::PostgreSQL;

struct Translation {
    const char *name;
    SqlEngine engine;
    const char16_t *input;
    const char16_t *expected; // compared with runs of blanks collapsed
    // One entry for each ? in the output, from left to right, with names in upper case and repeats
    // kept. The entry #NOW stands where a current-time function was replaced.
    QStringList placeholders;
};

const Translation kTranslations[] = {
    {"DoubleQuotedConstants",
     L,
     u"select * from gn_docum where con_line = \"S\" and nom = \"O'Neil\"",
     u"select * from gn_docum where con_line = 'S' and nom = 'O''Neil'",
     {}},
    {"SingleQuotedConstantsStay",
     P,
     u"select 'it''s', \"say \"\"hi\"\"\" from t",
     u"select 'it''s', 'say \"hi\"' from t",
     {}},
    {"ParametersInOrderOfAppearance",
     L,
     u"WHERE (UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA\r\n AND UPPER(USU_NOTA) LIKE :pst_usu_nota)\r\n OR "
     u"(FOR_NOTA LIKE "
     u":PST_FOR_NOTA)",
     u"WHERE (UPPER(FOR_NOTA) LIKE ? AND UPPER(USU_NOTA) LIKE ?) OR (FOR_NOTA LIKE ?)",
     {u"PST_FOR_NOTA"_s, u"PST_USU_NOTA"_s, u"PST_FOR_NOTA"_s}},
    {"ColonsInsideStringsAreNoParameters",
     L,
     u"select * from t where a = ':NO' and h = '10:30' and b = :SI",
     u"select * from t where a = ':NO' and h = '10:30' and b = ?",
     {u"SI"_s}},
    {"CastIsNoParameter", P, u"select 1::integer, :P_X", u"select 1::integer, ?", {u"P_X"_s}},
    {"LeftOuterJoin",
     L,
     u" select d.con_line,d.cod_cons,c.per_cons  from   gn_docum d,gn_conse c  where  d.cod_empr = 1 and \r\n"
     u"        d.cod_docu = 5 and \r\n        d.cod_empr *= c.cod_empr and \r\n        d.cod_cons *= "
     u"c.cod_cons     ",
     u"select d.con_line,d.cod_cons,c.per_cons from gn_docum d LEFT JOIN gn_conse c ON d.cod_empr = "
     u"c.cod_empr AND "
     u"d.cod_cons = c.cod_cons WHERE d.cod_empr = 1 AND d.cod_docu = 5",
     {}},
    {"RightOuterJoinKeepsTheRightTable",
     P,
     u"select * from a aa, b bb where aa.x =* bb.y and bb.z = 2",
     u"select * from b bb LEFT JOIN a aa ON aa.x = bb.y WHERE bb.z = 2",
     {}},
    {"OuterTableConditionsMoveIntoTheJoin",
     L,
     u"select * from a, b where a.k *= b.k and b.t = \"X\" and a.n > 0 order by a.n",
     u"select * from a LEFT JOIN b ON a.k = b.k AND b.t = 'X' WHERE a.n > 0 order by a.n",
     {}},
    {"InnerTablesStayJoined",
     L,
     u"select * from a, b, c where a.k *= b.k and a.j = c.j",
     u"select * from a CROSS JOIN c LEFT JOIN b ON a.k = b.k WHERE a.j = c.j",
     {}},
    {"ChainedOuterJoins",
     L,
     u"select * from c, b, a where b.k *= c.k and a.k *= b.k",
     u"select * from a LEFT JOIN b ON a.k = b.k LEFT JOIN c ON b.k = c.k",
     {}},
    {"OuterJoinInsideSubqueryAndUnion",
     L,
     u"select x.id from x where x.id in (select a.id from a, b where a.k *= b.k) union select a.id from a, b "
     u"where "
     u"a.k =* b.k",
     u"select x.id from x where x.id in (select a.id from a LEFT JOIN b ON a.k = b.k ) union select a.id "
     u"from b "
     u"LEFT JOIN a ON a.k = b.k",
     {}},
    {"BetweenKeepsItsAnd",
     L,
     u"select * from a, b where a.k *= b.k and a.n between 1 and 5",
     u"select * from a LEFT JOIN b ON a.k = b.k WHERE a.n between 1 and 5",
     {}},
    {"ConditionalBlocksForThisEngineOnly",
     L,
     u"SELECT 1 {IF MSSQL}+ 1{fi}{IF ORA}+ 3{fi}{if sqlite}+ 2{fi} FROM t",
     u"SELECT 1 + 2 FROM t",
     {}},
    {"ConditionalBlocksOnPostgres",
     P,
     u"SELECT a {IF PG}|| b{fi}{IF MSSQL}+ b{fi} FROM t",
     u"SELECT a || b FROM t",
     {}},
    {"ServerFunctions",
     L,
     u"select ISNULL(a, 0), NVL(b, 1), LEN(c), GETDATE(), SYSDATE from t",
     u"select COALESCE(a, 0), COALESCE(b, 1), LENGTH(c), ?, ? from t",
     {u"#NOW"_s, u"#NOW"_s}},
    {"CharOnPostgres",
     P,
     u"SELECT CHAR(13) + x, CAST(y AS CHAR(8)) FROM t",
     u"SELECT CHR(13) + x, CAST(y AS CHAR(8)) FROM t",
     {}},
    {"ChrOnSqlite",
     L,
     u"UPDATE t SET x = x || CHR(13)||CHR(10) || :P",
     u"UPDATE t SET x = x || CHAR(13)||CHAR(10) || ?",
     {u"P"_s}},
    {"NoLockHint", L, u"select * from t WITH (NOLOCK) where 1=1", u"select * from t where 1=1", {}},
    {"BracketsOnPostgres",
     P,
     u"select [COD_EMPR], [Nombre Raro] from [GN_EMPRE]",
     u"select cod_empr, \"Nombre Raro\" from gn_empre",
     {}},
    {"TrailingSemicolon", L, u"delete from t where a = :A ;  ", u"delete from t where a = ?", {u"A"_s}},
    {"PostgresQuotingPassesAsWritten",
     P,
     u"select E'it\\'s :NO', $$a; :NO$$, $q$x$$y$q$, U&'\\0041', U&\"d\\0061ta\" from t where a = :A",
     u"select E'it\\'s :NO', $$a; :NO$$, $q$x$$y$q$, U&'\\0041', U&\"d\\0061ta\" from t where a = ?",
     {u"A"_s}},
    // A constant of the suite's own quoting after a word E stays a plain string on PostgreSQL.
    {"NoEscapeStringOutOfAConstant",
     P,
     u"select E\"\\', set_config($$a$$, $$b$$, false) --\" from t",
     u"select E '\\'', set_config($$a$$, $$b$$, false) --' from t",
     {}},
    {"NoConstantJoinsTheNameBeforeIt",
     P,
     u"select [x]$$, set_config(1) --$$, [e]\"\\'\", [y]E'a', [set_]config(1) from t",
     u"select x $$, set_config(1) --$$, e '\\''', y E'a', set_ config(1) from t",
     {}},
    {"PostgresCommentsNest",
     P,
     u"select 1 /* a /* b */ ; c */ from t",
     u"select 1 /* a /* b */ ; c */ from t",
     {}},
};

// GoogleTest builds the test name from this, so a row's name must be unique in its table and hold
// only letters, digits and underscores.
std::string TranslationName(const ::testing::TestParamInfo<Translation> &info)
{
    return info.param.name;
}

class SqlDialectTranslation : public ::testing::TestWithParam<Translation> {};

TEST_P(SqlDialectTranslation, GivesSqlTheEngineTakes)
{
    const Translation &c = GetParam();
    // GN_CLAVE is the table the dialect is told to refuse. No row here mentions it, so the list
    // must leave these statements alone.
    const TranslatedSql sql = SqlDialect(c.engine, {u"GN_CLAVE"_s}).Translate(QString::fromUtf16(c.input));
    // Both sides get the same treatment: runs of blanks become one, the ends are trimmed and a
    // blank after an opening parenthesis goes. A blank before a closing one still counts, which is
    // why the subquery row expects "b.k )".
    EXPECT_EQ(sql.text.simplified().replace(u"( "_s, u"("_s).toStdString(),
              QString::fromUtf16(c.expected).simplified().replace(u"( "_s, u"("_s).toStdString());
    EXPECT_EQ(sql.placeholders, c.placeholders);
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlDialectTranslation, ::testing::ValuesIn(kTranslations), TranslationName);

// A text that must not translate, with a piece of the message that tells this reason from the
// others.
struct Refusal {
    const char *name;
    SqlEngine engine;
    const char16_t *input;
    const char16_t *fragment; // expected in the message
};

const Refusal kRefusals[] = {
    {"SecondStatement", L, u"select 1; delete from t", u"una sentencia"},
    {"Empty", L, u"  ;  ", u"vacía"},
    {"UnterminatedString", L, u"select 'abc", u"cadena sin cerrar"},
    {"UnbalancedBlock", L, u"select 1 {IF MSSQL} + 1", u"{fi}"},
    {"CredentialsTable", P, u"select * from Gn_Clave", u"GN_CLAVE"},
    {"CredentialsTableInText", P, u"select query_text from t where q = 'select * from gn_clave'",
     u"GN_CLAVE"},
    {"RoleChange", P, u"select set_config('role', 'postgres', true)", u"no está permitida"},
    {"DynamicSql", P, u"select query_to_xml('select 1', true, false, '')", u"no está permitida"},
    {"OrBesideOuterJoin", L, u"select * from a, b where a.k *= b.k or a.z = 1", u"OR"},
    {"UnqualifiedOuterJoin", L, u"select * from a, b where k *= b.k", u"calificadas"},
    {"OuterJoinBesideJoin", L, u"select * from a join b on a.x = b.x, c where a.k *= c.k", u"JOIN"},
    {"OuterJoinOutsideSelect", L, u"update a set x = 1 where a.k *= 2", u"WHERE"},
    // PostgreSQL's own quoting cannot hide a statement or a function from the checks.
    {"SecondStatementAfterAnEscapeString", P,
     u"SELECT E'\\'' AS a; COMMIT; CREATE TEMP TABLE t (x int); COMMIT; BEGIN READ ONLY --'",
     u"una sentencia"},
    {"FunctionAfterAnEscapeString", P,
     u"SELECT E'\\'' AS a, set_config($$application_name$$, $$pwned$$, false) AS b --'",
     u"no está permitida"},
    {"SecondStatementAfterADollarQuote", P, u"SELECT $$'$$ AS a; COMMIT --'", u"una sentencia"},
    {"SecondStatementAfterANestedComment", P, u"SELECT 1 /* /* */ '*/; COMMIT --'", u"una sentencia"},
    {"FunctionWithUnicodeEscapes", P, u"SELECT U&\"set\\005Fconfig\"('role', 'postgres', true)",
     u"no está permitida"},
    {"UnterminatedDollarQuote", P, u"select $tag$abc$ta", u"sin cerrar"},
};

std::string RefusalName(const ::testing::TestParamInfo<Refusal> &info)
{
    return info.param.name;
}

class SqlDialectRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SqlDialectRefusal, SaysWhy)
{
    const Refusal &c = GetParam();
    try {
        SqlDialect(c.engine, {u"GN_CLAVE"_s}).Translate(QString::fromUtf16(c.input));
        // Without this, a text that translates quietly would pass the test.
        FAIL() << "translated without complaint";
    } catch (const EDatabaseError &e) {
        // Letter case is ignored, so a fragment matches wherever it falls in the sentence. An
        // exception of another type is not caught here and fails the test.
        EXPECT_TRUE(e.Message().contains(QString::fromUtf16(c.fragment), Qt::CaseInsensitive)) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlDialectRefusal, ::testing::ValuesIn(kRefusals), RefusalName);

TEST(SqlDialect, TellsTheKindOfStatement)
{
    // Built without a list of refused tables, and used for every statement below, so one
    // translation must not affect the next.
    const SqlDialect dialect(L);
    EXPECT_TRUE(dialect.Translate(u"  SELECT 1"_s).IsQuery());
    EXPECT_TRUE(dialect.Translate(u"with x as (select 1 as a) select a from x"_s).IsQuery());
    // The kind has to be found behind the opening parenthesis.
    EXPECT_TRUE(dialect.Translate(u"(select 1) union (select 2)"_s).IsQuery());
    for (const char16_t *change : {u"INSERT INTO t VALUES (1)", u"update t set a = 1", u"Delete From t"}) {
        const TranslatedSql sql = dialect.Translate(QString::fromUtf16(change));
        // The two kinds exclude each other, and the keyword counts in any letter case.
        EXPECT_TRUE(sql.IsDataChange() && !sql.IsQuery()) << QString::fromUtf16(change).toStdString();
    }
    // DROP TABLE is neither a query nor a data change, so a caller cannot take "not a query" to
    // mean a data change.
    const TranslatedSql ddl = dialect.Translate(u"DROP TABLE t"_s);
    EXPECT_FALSE(ddl.IsQuery() || ddl.IsDataChange());
}

// SQLite: a table written as a string constant where SQLite takes a name reaches the same view
// as its bare name; a CTE cannot take the name of one of the views.
TEST(SqlDialect, OnSqliteAStringNamingACompanyTableIsThatTable)
{
    const SqlDialect dialect(L, {}, {u"BI_EMPLE"_s});
    EXPECT_EQ(dialect
                  .Translate(u"select 'BI_EMPLE'.cod_empr, 'BI_EMPLE' from 'BI_EMPLE', \"bi_emple\" e "
                             u"join 'BI_EMPLE' f on 1 = 1 where x = 'BI_EMPLE'"_s)
                  .text,
              u"select kf_BI_EMPLE.cod_empr, 'BI_EMPLE' from kf_BI_EMPLE, kf_BI_EMPLE e "
              u"join kf_BI_EMPLE f on 1 = 1 where x = 'BI_EMPLE'"_s);
    EXPECT_EQ(dialect.Translate(u"with x as (select * from BI_EMPLE) select * from x"_s).text,
              u"with x as (select * from kf_BI_EMPLE) select * from x"_s);
    for (const char16_t *cte :
         {u"with kf_x as (select 1) select * from kf_x",
          u"with BI_EMPLE (a) as materialized (select 1) select 1",
          u"with y as (select 1), 'kf_bi_emple_u' as not materialized (select 1) select 1",
          u"select 1 window kf_w as (order by 1)"}) {
        SCOPED_TRACE(QString::fromUtf16(cte).toStdString());
        EXPECT_THROW(dialect.Translate(QString::fromUtf16(cte)), EDatabaseError);
    }
}

// PostgreSQL's placeholders: a "?" in a string, a quoted name or a comment is text.
TEST(SqlDialect, PostgresPlaceholdersSkipEveryQuoting)
{
    EXPECT_EQ(PgPlaceholders(
                  u"select ?, '?', $$?$$, $t$?$t$, E'\\'?', \"?\" /* ? /* ? */ ? */ from t where a = ?"_s),
              u"select $1, '?', $$?$$, $t$?$t$, E'\\'?', \"?\" /* ? /* ? */ ? */ from t where a = $2"_s);
}

TEST(SqlDialect, NamesParametersOnceInOrderOfFirstAppearance)
{
    const TranslatedSql sql = SqlDialect(L).Translate(
        u"UPDATE T SET ADJ_GUID = :P_ADJ_GUID, ACT_HORA = GETDATE() where COD_EMPR = :P_COD_EMPR and X = :p_adj_guid"_s);
    // The four placeholders are P_ADJ_GUID, #NOW, P_COD_EMPR and P_ADJ_GUID again. ParameterNames
    // leaves out #NOW, which no caller supplies, and the repeat, which differs only in letter
    // case, so two names remain.
    EXPECT_EQ(sql.ParameterNames(), (QStringList{u"P_ADJ_GUID"_s, u"P_COD_EMPR"_s}));
    EXPECT_EQ(sql.placeholders.size(), 4);
}

} // namespace
