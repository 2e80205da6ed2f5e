// Two application servers on one PostgreSQL database, as behind a load balancer: a session
// opened on one is answered, moved to another company, closed and expired by the other, and
// outlives the server that opened it; the cap counts the sessions of both. The sessions' table
// is the servers' own and holds no token in clear.

#include "tests/servers/appserver/AppServerFixture.h"
#include "tests/support/PgCluster.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <thread>
#include <vector>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

const QString kPassword = u"Gomez.2024"_s;
// The employees the demo gives each company, as the provider of the session's company shows them.
constexpr int kEmployeesOf1 = 180;
constexpr int kEmployeesOf2 = 120;

class TwoServers : public ::testing::Test {
protected:
    virtual QStringList ExtraArguments() const { return {}; }

    void SetUp() override
    {
        QString error;
        bool skipped = false;
        if (!FA.Start(Engine::PostgreSQL, ExtraArguments(), error, skipped)) {
            if (skipped)
                GTEST_SKIP() << error.toStdString();
            FAIL() << error.toStdString();
        }
        ASSERT_TRUE(
            FB.Start(QStringList{u"--db"_s, FA.DbSpec()} + ExtraArguments(), FDir.filePath(u"b.log"_s)))
            << FB.Output().toStdString();
    }

    // A client of `port` that carries `session`.
    static WireClient With(quint16 port, const QString &session)
    {
        WireClient client(port);
        client.session = session;
        return client;
    }
    QString LoginOn(quint16 port, int company = 1)
    {
        WireClient client(port);
        const WireAnswer login = client.Login(u"MGOMEZ"_s, kPassword, company);
        EXPECT_EQ(login.Result().ToInt(), 0) << login.Arg(2).ToString().toStdString();
        EXPECT_FALSE(client.session.isEmpty());
        return client.session;
    }
    // The employees the session's company shows; -1 with the error kind in `kind` when refused.
    static int Employees(quint16 port, const QString &session, QString *kind = nullptr)
    {
        const WireAnswer answer = With(port, session).Open(u"SPrvdrBiEmple"_s);
        if (kind)
            *kind = answer.ErrorKind();
        return answer.status == 200 ? int(answer.Rows().size()) : -1;
    }
    static QString Hash(const QString &token)
    {
        return QString::fromLatin1(
            QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    QString RowOf(const QString &token, const QString &expression)
    {
        return FA.OwnerValue(u"SELECT %1 FROM gn_sesio WHERE has_sesi = '%2'"_s.arg(expression, Hash(token)));
    }

    QTemporaryDir FDir;
    AppServerInstance FA;
    ServerRun FB;
};

TEST_F(TwoServers, ASessionIsAnsweredMovedAndClosedByEitherServer)
{
    const quint16 a = FA.Port();
    const quint16 b = FB.Port();
    const QString session = LoginOn(a);
    EXPECT_EQ(Employees(b, session), kEmployeesOf1);

    // A company chosen on one server is the session's company on the other at once.
    ASSERT_EQ(With(b, session).Call(u"AsignaEmpresa"_s, {Variant(VariantArray{Variant(2)})}).status, 200);
    EXPECT_EQ(Employees(a, session), kEmployeesOf2);
    ASSERT_EQ(With(a, session).Call(u"AsignaEmpresa"_s, {Variant(VariantArray{Variant(1)})}).status, 200);
    EXPECT_EQ(Employees(b, session), kEmployeesOf1);
    // A company outside the user's rights is refused on either, and changes nothing.
    EXPECT_EQ(With(b, session).Call(u"AsignaEmpresa"_s, {Variant(VariantArray{Variant(3)})}).status, 403);
    EXPECT_EQ(Employees(a, session), kEmployeesOf1);

    // Another session of the same user keeps its own company.
    const QString other = LoginOn(b, 2);
    EXPECT_EQ(Employees(a, other), kEmployeesOf2);
    EXPECT_EQ(Employees(a, session), kEmployeesOf1);

    // The program leaves through the other server: the session ends on both.
    ASSERT_EQ(With(b, session).Call(u"ActualizarSalidas"_s, {Variant()}).status, 200);
    for (const quint16 port : {a, b}) {
        QString kind;
        EXPECT_EQ(Employees(port, session, &kind), -1);
        EXPECT_EQ(kind, u"session"_s);
    }
    EXPECT_EQ(RowOf(session, u"COUNT(*)"_s), u"0"_s);
    EXPECT_EQ(Employees(b, other), kEmployeesOf2);
}

TEST_F(TwoServers, AnIdleSessionExpiresOnBothAndABusyOneWritesItsUseOnlyNowAndThen)
{
    const quint16 a = FA.Port();
    const quint16 b = FB.Port();
    const QString idle = LoginOn(a);
    const QString busy = LoginOn(b);
    QString error;
    // Their last uses go back, as if nobody had called for hours: past the idle limit (480
    // minutes by default) for one, just short of it for the other.
    ASSERT_TRUE(FA.RunSql(
        {u"UPDATE gn_sesio SET fec_ulti = fec_ulti - interval '481 minutes' WHERE has_sesi = '%1'"_s.arg(
             Hash(idle)),
         u"UPDATE gn_sesio SET fec_ulti = fec_ulti - interval '479 minutes' WHERE has_sesi = '%1'"_s.arg(
             Hash(busy))},
        error))
        << error.toStdString();

    for (const quint16 port : {b, a}) {
        QString kind;
        EXPECT_EQ(Employees(port, idle, &kind), -1);
        EXPECT_EQ(kind, u"session"_s);
    }
    EXPECT_EQ(RowOf(idle, u"COUNT(*)"_s), u"0"_s);

    // The one used in time lives on, and its use is written again at once: it was long ago.
    EXPECT_EQ(Employees(a, busy), kEmployeesOf1);
    EXPECT_EQ(RowOf(busy, u"now() - fec_ulti < interval '1 minute'"_s), u"true"_s);
    // Calls right after it do not write the last use again.
    const QString written = RowOf(busy, u"fec_ulti::text"_s);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Employees(i % 2 ? a : b, busy), kEmployeesOf1);
    EXPECT_EQ(RowOf(busy, u"fec_ulti::text"_s), written);
}

TEST_F(TwoServers, AServerKilledOutrightLeavesItsSessionsToTheOther)
{
    const QString first = LoginOn(FA.Port(), 1);
    const QString second = LoginOn(FA.Port(), 2);
    // A's connections are in use, and its threads hold the sessions' roles, when it dies.
    ASSERT_EQ(Employees(FA.Port(), first), kEmployeesOf1);
    ASSERT_EQ(Employees(FA.Port(), second), kEmployeesOf2);
    FA.Kill();
    ASSERT_EQ(WireClient(FA.Port()).Call(u"BuscarFechaServidor"_s, {}).status, 0) << "A still answers";

    EXPECT_EQ(Employees(FB.Port(), first), kEmployeesOf1);
    EXPECT_EQ(Employees(FB.Port(), second), kEmployeesOf2);
    // B writes for them too, and ends them.
    const WireAnswer written =
        With(FB.Port(), first)
            .Execute(u"UPDATE BI_EMPDO SET OBS_ERVA = 'tras la caída' WHERE COD_EMPR = 1 "
                     u"AND COD_DOCU = 0"_s);
    EXPECT_EQ(written.Result().ToInt(), 0) << written.Arg(2).ToString().toStdString();
    ASSERT_EQ(With(FB.Port(), second).Call(u"ActualizarSalidas"_s, {Variant()}).status, 200);
    QString kind;
    EXPECT_EQ(Employees(FB.Port(), second, &kind), -1);
    EXPECT_EQ(kind, u"session"_s);
}

TEST_F(TwoServers, TheSessionsTableIsOutOfReachOfTheModulesSqlAndHoldsNoToken)
{
    WireClient admin(FB.Port());
    ASSERT_EQ(admin.Login(u"ADMIN"_s, u"Admin.2024"_s).Result().ToInt(), 0);
    const QString session = LoginOn(FA.Port());

    // Reading whose sessions are open, or ending them all, through the module's SQL.
    for (const QString &query : {u"SELECT * FROM GN_SESIO"_s, u"SELECT COUNT(*) FROM public.gn_sesio"_s,
                                 u"SELECT has_sesi FROM \"gn_sesio\""_s}) {
        const WireAnswer read = admin.Open(u"DtsPTemporal"_s, query);
        EXPECT_NE(read.status, 200) << query.toStdString();
        EXPECT_TRUE(read.Rows().isEmpty());
    }
    EXPECT_EQ(admin.Execute(u"DELETE FROM GN_SESIO"_s).Result().ToInt(), 1);
    EXPECT_EQ(Employees(FB.Port(), session), kEmployeesOf1);
    // Past the server's own check, the database refuses it to every role but its owner.
    EXPECT_EQ(FA.OwnerValue(u"SELECT bool_or(has_table_privilege(rolname, 'gn_sesio', "
                            u"'SELECT, INSERT, UPDATE, DELETE, TRUNCATE')) FROM pg_roles "
                            u"WHERE rolname = 'kferrox_modulo' OR rolname LIKE 'kfu\\_%'"_s),
              u"false"_s);
    EXPECT_EQ(FA.OwnerValue(u"SELECT COUNT(*) FROM pg_roles WHERE rolname LIKE 'kfu\\_%'"_s).toInt() > 0,
              true);

    // The table knows the session by its token's SHA-256 only.
    EXPECT_EQ(RowOf(session, u"COUNT(*)"_s), u"1"_s);
    const QString rows = FA.OwnerValue(u"SELECT string_agg(t::text, ' ') FROM gn_sesio t"_s);
    EXPECT_FALSE(rows.startsWith(u"error"_s)) << rows.toStdString();
    EXPECT_FALSE(rows.contains(session, Qt::CaseInsensitive)) << rows.toStdString();
    EXPECT_FALSE(rows.contains(admin.session, Qt::CaseInsensitive));
}

TEST_F(TwoServers, FailedLoginsOnBothServersAtOnceAreEachCounted)
{
    // Wrong passwords for unknown users, sent to both servers at once from one address: the
    // address's count in the database must hold every one of them, none lost between servers.
    constexpr int kAttempts = 16; // below the address's lockout
    std::vector<std::thread> attempts;
    for (int i = 0; i < kAttempts; ++i)
        attempts.emplace_back([this, i] {
            WireClient client(i % 2 ? FA.Port() : FB.Port());
            EXPECT_EQ(client.Login(u"NADIE%1"_s.arg(i), u"Adivinanza.%1"_s.arg(i)).Result().ToInt(), 1);
        });
    for (std::thread &attempt : attempts)
        attempt.join();
    EXPECT_EQ(
        FA.OwnerValue(u"SELECT num_fall FROM gn_inten WHERE tip_inte = 'D' AND lla_inte = '127.0.0.1'"_s),
        QString::number(kAttempts));
}

// A failure counted on one server while a success on the other is clearing the user's count
// comes after the clear, and stays counted. The clear is held in its commit (a deferred trigger
// waits on a lock the test holds) until the failure is under way, then let go.
TEST_F(TwoServers, AFailureCountedWhileTheOtherServerClearsTheCountStaysCounted)
{
    const QString count =
        u"SELECT COALESCE((SELECT num_fall FROM gn_inten WHERE tip_inte = 'U' AND lla_inte = 'MGOMEZ'), 0)"_s;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(WireClient(FA.Port()).Login(u"MGOMEZ"_s, u"Mal.%1"_s.arg(i)).Result().ToInt(), 1);
    ASSERT_EQ(FA.OwnerValue(count), u"2"_s);
    constexpr int kHold = 972401;
    QString error;
    ASSERT_TRUE(FA.RunSql(
        {u"CREATE FUNCTION kf_hold() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
         u"PERFORM pg_advisory_lock(%1); PERFORM pg_advisory_unlock(%1); RETURN NULL; END $$"_s.arg(kHold),
         u"CREATE CONSTRAINT TRIGGER kf_hold AFTER DELETE ON gn_inten DEFERRABLE INITIALLY DEFERRED "
         u"FOR EACH ROW WHEN (OLD.tip_inte = 'U') EXECUTE FUNCTION kf_hold()"_s},
        error))
        << error.toStdString();

    PgCluster *cluster = PgCluster::Shared(&error);
    ASSERT_TRUE(cluster) << error.toStdString();
    const QString name = u"holder"_s;
    struct Holder {
        QString name;
        ~Holder() { QSqlDatabase::removeDatabase(name); }
    } removed{name};
    std::vector<std::thread> logins;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        db.setHostName(u"127.0.0.1"_s);
        db.setPort(cluster->Port());
        db.setUserName(cluster->Superuser());
        db.setDatabaseName(FA.PgDatabase());
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery holder(db);
        ASSERT_TRUE(holder.exec(u"SELECT pg_advisory_lock(%1)"_s.arg(kHold)));
        // Whatever happens below, the held commit is let go before the logins are waited for.
        struct Release {
            QSqlQuery &holder;
            std::vector<std::thread> &logins;
            int key;
            ~Release()
            {
                holder.exec(u"SELECT pg_advisory_unlock(%1)"_s.arg(key));
                for (std::thread &login : logins)
                    login.join();
            }
        } release{holder, logins, kHold};
        // How many of the database's backends wait on a lock.
        const auto waiting = [&] {
            QSqlQuery query(db);
            query.exec(u"SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                       u"AND wait_event_type = 'Lock'"_s);
            return query.next() ? query.value(0).toInt() : -1;
        };
        const auto awaitWaiting = [&](int expected) {
            for (int i = 0; i < 1000 && waiting() < expected; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return waiting() >= expected;
        };
        logins.emplace_back(
            [this] { EXPECT_EQ(WireClient(FB.Port()).Login(u"MGOMEZ"_s, kPassword).Result().ToInt(), 0); });
        ASSERT_TRUE(awaitWaiting(1)) << "the clear did not reach its commit";
        logins.emplace_back(
            [this] { EXPECT_EQ(WireClient(FA.Port()).Login(u"MGOMEZ"_s, u"Mal.2"_s).Result().ToInt(), 1); });
        ASSERT_TRUE(awaitWaiting(2)) << "the failure did not wait for the clear";
    }
    EXPECT_EQ(FA.OwnerValue(count), u"1"_s);
}

class TwoServersCapped : public TwoServers {
protected:
    QStringList ExtraArguments() const override { return {u"--max-sessions"_s, u"3"_s}; }
};

TEST_F(TwoServersCapped, TheCapCountsTheSessionsOfBothServers)
{
    const quint16 a = FA.Port();
    const quint16 b = FB.Port();
    const QString first = LoginOn(a);
    const QString second = LoginOn(b);
    const QString third = LoginOn(a);
    // Three open across the two: a fourth on either ends the one idle the longest.
    const QString fourth = LoginOn(b);
    for (const quint16 port : {a, b}) {
        QString kind;
        EXPECT_EQ(Employees(port, first, &kind), -1);
        EXPECT_EQ(kind, u"session"_s);
        for (const QString &alive : {second, third, fourth})
            EXPECT_EQ(Employees(port, alive), kEmployeesOf1);
    }
    EXPECT_EQ(FA.OwnerValue(u"SELECT COUNT(*) FROM gn_sesio"_s), u"3"_s);
}

} // namespace
