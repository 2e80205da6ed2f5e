// A provider's rows on the wire, on both engines: the module's client (binary rows) and a JSON
// request read the same values, nulls, blobs and date-times included, also for a result
// longer than one block of the answer; a failure of the database after rows went out reaches
// the client as an error, never as a shorter result.
#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"
#include "tests/servers/appserver/AppServerFixture.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace kferrox::test {
namespace {

class ProviderRowsTest : public AppServerTest {
protected:
    void SetUp() override
    {
        AppServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto registry = std::make_shared<TServerRegistry>();
        registry->Register({u"KFerrox.KFerroxDmr"_s, QUuid(), FServer.Port(), QString()});
        FConnection.SetName(u"DCOMCnction"_s);
        FConnection.SetRegistry(registry);
        FConnection.SetServerName(u"KFerrox.KFerroxDmr"_s);
        Variant request(LoginRequest(u"MGOMEZ"_s, u"Gomez.2024"_s, 1, u"KFerrox"_s));
        Variant response, error{QString()};
        ASSERT_EQ(FConnection.GetAppServer().Call(u"ProgramLogin"_s, {&request, &response, &error}).ToInt(),
                  0)
            << error.ToString().toStdString();
    }

    // Opens `sql` through the module's client.
    void Open(SClientDataSet &ds, const QString &sql, const QList<QPair<QString, Variant>> &params = {})
    {
        ds.SetName(u"CdsTemporal"_s);
        ds.SetRemoteServer(&FConnection);
        ds.SetProviderName(u"DtsPTemporal"_s);
        ds.SetCommandText(sql);
        for (const auto &[name, value] : params)
            ds.Params().ParamByName(name).SetValue(value);
        ds.Open();
    }

    SDCOMConnection FConnection;
};

const QString kCompanyRow =
    u"SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, ACT_HORA, NIT_EMPR, PAI_EMPR FROM GN_EMPRE "
    u"WHERE COD_EMPR = 1"_s;

TEST_P(ProviderRowsTest, NullsBlobsAndDateTimesReadTheSameInBothFormats)
{
    QByteArray blob;
    for (int i = 0; i < 256; ++i)
        blob.append(char(i));
    const TDateTime when(45366.5 + 1234.0 / 86400000); // 2024-03-15 12:00:01.234
    const QString hex = QString::fromLatin1(blob.toHex());
    const QString bytes =
        GetParam() == Engine::SQLite ? u"X'%1'"_s.arg(hex) : u"decode('%1', 'hex')"_s.arg(hex);
    QString error;
    ASSERT_TRUE(
        FServer.RunSql({u"UPDATE GN_EMPRE SET BMP_REPO = %1, INI_EMPR = NULL, ACT_HORA = "
                        u"'2024-03-15 12:00:01.234', NIT_EMPR = 900123456.5 WHERE COD_EMPR = 1"_s.arg(bytes)},
                       error))
        << error.toStdString();

    SClientDataSet ds;
    Open(ds, kCompanyRow);
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName(u"COD_EMPR"_s).AsVariant(), Variant::SmallInt(1));
    EXPECT_TRUE(ds.FieldByName(u"INI_EMPR"_s).IsNull());
    EXPECT_EQ(ds.FieldByName(u"NOM_EMPR"_s).AsString().size(), 80); // CHAR(80), blank-padded
    EXPECT_EQ(ds.FieldByName(u"BMP_REPO"_s).AsBytes(), blob);
    EXPECT_NEAR(ds.FieldByName(u"ACT_HORA"_s).AsDateTime().Value(), when.Value(), 0.5 / 86400000);
    EXPECT_EQ(ds.FieldByName(u"NIT_EMPR"_s).AsFloat(), 900123456.5);

    const WireAnswer json = FClient->Open(u"DtsPTemporal"_s, kCompanyRow);
    ASSERT_EQ(json.status, 200);
    EXPECT_TRUE(json.Value(0, u"INI_EMPR"_s).isNull());
    EXPECT_EQ(json.Value(0, u"NOM_EMPR"_s).toString(), ds.FieldByName(u"NOM_EMPR"_s).AsString());
    EXPECT_EQ(json.Value(0, u"BMP_REPO"_s).toString(), QString::fromLatin1(blob.toBase64()));
    EXPECT_EQ(json.Value(0, u"ACT_HORA"_s).toDouble(), ds.FieldByName(u"ACT_HORA"_s).AsDateTime().Value());
    EXPECT_EQ(json.Value(0, u"NIT_EMPR"_s).toDouble(), 900123456.5);
}

// Every pair of employees: many blocks of the answer.
const QString kPairs = u"SELECT e.COD_EMPL, e.NOM_EMPL, f.APE_EMPL, e.ACT_HORA FROM BI_EMPLE e, BI_EMPLE f"_s;

TEST_P(ProviderRowsTest, ALongResultArrivesWholeInBothFormats)
{
    SClientDataSet employees;
    Open(employees, u"SELECT COD_EMPL FROM BI_EMPLE"_s);
    const int count = employees.RecordCount();
    ASSERT_GT(count, 50);

    SClientDataSet pairs;
    Open(pairs, kPairs);
    EXPECT_EQ(pairs.RecordCount(), count * count);
    const WireAnswer json = FClient->Open(u"DtsPTemporal"_s, kPairs);
    ASSERT_EQ(json.status, 200);
    ASSERT_EQ(json.Rows().size(), count * count);
    pairs.Last();
    EXPECT_EQ(json.Rows().last().toArray().at(2).toString(), pairs.FieldByName(u"APE_EMPL"_s).AsString());
    EXPECT_EQ(json.Rows().last().toArray().at(3).toDouble(),
              pairs.FieldByName(u"ACT_HORA"_s).AsDateTime().Value());
}

TEST_P(ProviderRowsTest, AFailureAfterRowsWentOutIsAnErrorNotAShortResult)
{
    // The last employee as the tables are read: its pair with itself comes last.
    SClientDataSet employees;
    Open(employees, u"SELECT COD_EMPR, COD_EMPL FROM BI_EMPLE"_s);
    employees.Last();
    const QList<QPair<QString, Variant>> last{
        {u"P_EMPR"_s, employees.FieldByName(u"COD_EMPR"_s).AsVariant()},
        {u"P_EMPL"_s, employees.FieldByName(u"COD_EMPL"_s).AsVariant()}};
    // abs() of the smallest 64-bit integer overflows on both engines.
    const QString failing =
        kPairs + u" WHERE abs(CASE WHEN e.COD_EMPR = :P_EMPR AND e.COD_EMPL = :P_EMPL AND f.COD_EMPR = "
                 u":P_EMPR AND f.COD_EMPL = :P_EMPL THEN -9223372036854775807 - 1 ELSE 1 END) > 0"_s;

    SClientDataSet pairs;
    try {
        Open(pairs, failing, last);
        ADD_FAILURE() << "the failing query opened with " << pairs.RecordCount() << " rows";
    } catch (const EDatabaseError &e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_FALSE(pairs.Active());

    // JSON has no way to say it once rows are out: the answer is cut before its end. SQLite
    // fails this query after rows went out; on PostgreSQL its failure is found before the
    // answer starts, so there it is a 422.
    const WireAnswer json = FClient->Open(u"DtsPTemporal"_s, failing, last);
    if (GetParam() == Engine::SQLite) {
        EXPECT_EQ(json.status, 0) << "the answer was not cut";
    } else {
        EXPECT_EQ(json.status, 422) << "a failing query answered as a success";
        EXPECT_EQ(json.ErrorKind(), u"database"_s);
    }

    // The connection's next call is served.
    SClientDataSet again;
    Open(again, kCompanyRow);
    EXPECT_EQ(again.RecordCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ProviderRowsTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

} // namespace
} // namespace kferrox::test
