// Several programs at once on loopback, writing and reading: no write is lost or doubled.

#include "tests/servers/appserver/AppServerFixture.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// Eight threads each log in with their own client, then repeatedly insert a log row, advance one
// shared counter row and read a dataset. The threads share only an atomic failure count, checked
// after all have joined. The fixture's client then compares the table and the counter with the
// expected number of rounds.
class AppServerLoad : public AppServerTest {};

TEST_P(AppServerLoad, ConcurrentClientsLoseNoWrite)
{
    constexpr int kClients = 8;
    constexpr int kRounds = 15;
    const QString insert =
        u"INSERT INTO GN_DLOGF (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
        u"FEC_PROC, "
        "RMT_FLAG, TXT_FLAG) VALUES (:U, :H, 'A', 1, :LOGP, :U, 'KFERROX', :H, :FLAG, :TXT)"_s;
    const QString advance =
        u"UPDATE GN_CONSE SET NUM_CONS = NUM_CONS + 1 WHERE COD_EMPR = 1 AND COD_CONS = 1"_s;
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        // c is captured by value because the loop changes it while threads run; the rest may be
        // references, as the joins come before those locals end.
        clients.emplace_back([&, c] {
            WireClient client(FServer.Port());
            if (client.Login(u"MGOMEZ"_s, u"Gomez.2024"_s).Result().ToInt() != 0) {
                // A client that cannot log in counts all its rounds as failed, and the return ends
                // only its own thread.
                failures += kRounds;
                return;
            }
            for (int r = 0; r < kRounds; ++r) {
                // The && skips the counter update when the insert fails.
                const bool wrote =
                    client.Execute(insert, {Variant(u"MGOMEZ"_s), Variant(TDateTime::Now()), Variant(c),
                                            Variant(r), Variant(u"bandera %1 de %2"_s.arg(r).arg(c))})
                            .Result()
                            .ToInt() == 0 &&
                    client.Execute(advance).Result().ToInt() == 0;
                const bool read =
                    client.Open(u"SPrvdrBiDocum"_s, {}, {{u"P_COD_EMPR"_s, Variant::SmallInt(1)}})
                        .Rows()
                        .size() == 12;
                if (!wrote || !read)
                    ++failures;
            }
        });
    }
    for (std::thread &t : clients)
        t.join();
    EXPECT_EQ(failures.load(), 0);

    // Client and round fold into one number, such as 3007 for client 3, round 7. Rounds stay below
    // 1000, so pairs cannot collide: a doubled row raises FILAS above DISTINTAS.
    const WireAnswer flags = FClient->Open(
        u"DtsPTemporal"_s,
        u"SELECT COUNT(*) AS FILAS, COUNT(DISTINCT RMT_LOGP * 1000 + RMT_FLAG) AS DISTINTAS FROM GN_DLOGF"_s);
    EXPECT_EQ(flags.Value(0, u"FILAS"_s).toInt(), kClients * kRounds);
    EXPECT_EQ(flags.Value(0, u"DISTINTAS"_s).toInt(), kClients * kRounds);
    const WireAnswer counter = FClient->Open(
        u"DtsPTemporal"_s, u"SELECT NUM_CONS FROM GN_CONSE WHERE COD_EMPR = 1 AND COD_CONS = 1"_s);
    // The counter starts at 41 and must reach 161 after 120 updates; two clients overwriting each
    // other's increment would leave it lower.
    EXPECT_EQ(counter.Value(0, u"NUM_CONS"_s).toInt(), 41 + kClients * kRounds);
}

INSTANTIATE_TEST_SUITE_P(Engines, AppServerLoad, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

} // namespace
