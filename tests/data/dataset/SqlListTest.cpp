// The SQL lines and the command text of the suite's remote dataset, kept equal both ways.
#include "data/dataset/SClientDataSet.h"
#include "tests/data/dataset/FakeProvider.h"

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

TEST(StringList, TextSplitsAtEveryLineBreakAndBatchesNotifyOnce)
{
    // CR LF, LF and CR each end a line. A break at the very end closes the last line without
    // starting an empty one, while an empty line in the middle is kept.
    struct Case {
        const char16_t *Text;
        QStringList Lines;
    } cases[] = {
        {u"", {}},
        {u"uno", {u"uno"_s}},
        {u"uno\r\ndos\r\n", {u"uno"_s, u"dos"_s}},
        {u"uno\n\ntres", {u"uno"_s, u""_s, u"tres"_s}},
        {u"uno\rdos", {u"uno"_s, u"dos"_s}},
    };
    for (const Case &c : cases) {
        TStringList list;
        list.SetText(QString::fromUtf16(c.Text));
        EXPECT_EQ(list.Lines(), c.Lines) << QString::fromUtf16(c.Text).toStdString();
    }
    TStringList list;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    // Batches nest. The inner EndUpdate closes only its own level and stays silent; the outer one
    // sends a single notice for all three changes.
    list.BeginUpdate();
    list.Add(u"a"_s);
    list.Add(u"b"_s);
    list.BeginUpdate();
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(changes, 0);
    list.EndUpdate();
    EXPECT_EQ(changes, 1);
    // Deleting index 0 removed "a". Text ends every line with CR LF, the last one too.
    EXPECT_EQ(list.Text(), u"b\r\n"_s);
}

class SqlListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake server finds the table by provider name and ignores the command text, so these
        // tests can open the dataset with any SQL. One column and one row are enough.
        provider.Tables[u"DtsPTemporal"_s] = {{{u"COD_EMPR"_s, TFieldType::ftSmallint, 0, true}},
                                              {{Variant::SmallInt(1)}}};
        ds.SetName(u"CdsTemporal"_s);
        ds.SetRemoteServer(&provider);
        ds.SetProviderName(u"DtsPTemporal"_s);
    }
    void OpenWith(const QString &sql)
    {
        ds.SetCommandText(sql);
        ds.Open();
        ASSERT_TRUE(ds.Active());
    }

    // Declared before the dataset, which holds a pointer to it, so that it is destroyed after the
    // dataset.
    test::FakeProvider provider;
    SClientDataSet ds;
};

TEST_F(SqlListTest, LinesAddedToTheListBecomeTheCommandTextAndCloseTheDataset)
{
    OpenWith(u"SELECT 1"_s);
    // From here on only the list is touched. The command text, the closing of the dataset and the
    // new parameter must all follow from its changes.
    ds.SQL().Clear();
    ds.SQL().Add(u"SELECT COD_VARI FROM GN_DDIGI"_s);
    ds.SQL().Add(u"WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG"_s);
    ds.SQL().Add(u"ORDER BY 1"_s);
    // The raw text: the server receives the lines ended by CR LF, not LF alone.
    EXPECT_EQ(ds.CommandText(), u"SELECT COD_VARI FROM GN_DDIGI\r\nWHERE UPPER(LTRIM(RTRIM(COD_PROG))) = "
                                u":P_COD_PROG\r\nORDER BY 1\r\n"_s);
    EXPECT_FALSE(ds.Active());
    EXPECT_NE(ds.Params().FindParam(u"P_COD_PROG"_s), nullptr);
}

TEST_F(SqlListTest, CommandTextReplacesTheLinesOrOnlyClosesWhenEqual)
{
    OpenWith(u"SELECT A\nFROM B\n"_s);
    ASSERT_EQ(ds.SQL().Count(), 2);
    // The odd spacing and the trailing blank are part of the text and must survive. Only the line
    // ending is added.
    ds.SetCommandText(u"Select  cod_empr, cod_empl from  bi_emple where 1 = 0 "_s);
    EXPECT_EQ(ds.SQL().Lines(), QStringList{u"Select  cod_empr, cod_empl from  bi_emple where 1 = 0 "_s});
    EXPECT_EQ(ds.CommandText(), ds.SQL().Text());

    ds.Open();
    int changes = 0;
    ds.SQL().OnChange = [&] { ++changes; };
    // Equal text leaves the list alone, so no change notice is sent. The closing therefore comes
    // from SetCommandText itself and not from the list.
    ds.SetCommandText(ds.SQL().Text());
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(changes, 0);
}

TEST_F(SqlListTest, ACommandTextWithLineFeedsReachesTheServerWithCrLf)
{
    // A lone LF and a lone CR both become CR LF, and the last line gains one. The text goes
    // through the list, which splits it and joins it again.
    ds.SetCommandText(u"SELECT COD_EMPR\nFROM GN_EMPRE\rWHERE 1 = 1"_s);
    EXPECT_EQ(ds.CommandText(), u"SELECT COD_EMPR\r\nFROM GN_EMPRE\r\nWHERE 1 = 1\r\n"_s);
    ds.Open();
    // Taking the last element of an empty list is not allowed, so the test stops here if no
    // request was recorded.
    ASSERT_FALSE(provider.Opens.isEmpty());
    EXPECT_EQ(provider.Opens.last().CommandText, u"SELECT COD_EMPR\r\nFROM GN_EMPRE\r\nWHERE 1 = 1\r\n"_s);
}

TEST_F(SqlListTest, AssigningAnEqualListLeavesTheDatasetOpen)
{
    OpenWith(u"SELECT A\nFROM B\n"_s);
    // Unlike SetCommandText, which closes the dataset even for equal text, assigning an equal list
    // does nothing.
    ds.SetSQL(TStringList({u"SELECT A"_s, u"FROM B"_s}));
    EXPECT_TRUE(ds.Active());

    ds.SetSQL(TStringList({u"SELECT C"_s, u"FROM D"_s}));
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.CommandText(), u"SELECT C\r\nFROM D\r\n"_s);
}

TEST_F(SqlListTest, LoadingPrefersTheStoredCommandTextAndTakesLinesStoredAlone)
{
    SClientDataSet both;
    // Between BeginLoading and Loaded the two properties can arrive in either order. Loaded
    // settles them: the command text wins here although the lines were added after it.
    both.BeginLoading();
    both.SetCommandText(u"SELECT NEW FROM T"_s);
    both.SQL().Add(u"SELECT OLD"_s);
    both.Loaded();
    EXPECT_EQ(both.SQL().Lines(), QStringList{u"SELECT NEW FROM T"_s});
    EXPECT_EQ(both.CommandText(), both.SQL().Text());

    // With no command text stored, the lines are the only source and the command text is built
    // from them.
    SClientDataSet linesOnly;
    linesOnly.BeginLoading();
    linesOnly.SQL().Add(u"SELECT OLD"_s);
    linesOnly.Loaded();
    EXPECT_EQ(linesOnly.CommandText(), u"SELECT OLD\r\n"_s);
}

} // namespace
