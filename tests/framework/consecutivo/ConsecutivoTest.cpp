// Document numbering against the reference application server, on SQLite and PostgreSQL,
// over the demo data: a permanent consecutive at 41 (type 10), an annual one (type 11) with a
// year at its limit, a monthly one (type 12) with March 2024,
// December 2024 and January 2025, a type not numbered
// (13) and one naming a consecutive that does not exist (14).

#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"
#include "framework/consecutivo/UConsecutivo.h"
#include "host/SessionContext.h"
#include "tests/servers/appserver/AppServerFixture.h"

#include <QSet>

#include <gtest/gtest.h>

#include <thread>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;
using namespace kferrox::test;

// The hour is a fraction of a day added to the date: 0.9 is 21:36 on that same day.
TDateTime F(int y, int m, int d, double hora = 0)
{
    return TDateTime::EncodeDate(y, m, d) + hora;
}

// One logged-in session of the module: its connection and the window's work dataset.
struct Sesion {
    // The order matters: the dataset works through the connection and the numbering is built on
    // the dataset, so destruction runs from the last back to the first.
    SDCOMConnection Conexion;
    SClientDataSet CdsTemporal;
    TConsecutivo Consecutivo{CdsTemporal};

    // Returns an empty text on success and the reason otherwise. Exceptions are turned into text
    // because this also runs inside std::thread, where one that escaped would end the whole
    // program.
    QString Iniciar(quint16 port)
    {
        try {
            TServerRegistry registro;
            registro.Register({QString::fromUtf16(kNombreServidor),
                               QUuid::fromString(QStringView(kGuidServidor)), port, u"127.0.0.1"_s});
            Conexion.SetRegistry(std::make_shared<const TServerRegistry>(registro));
            Conexion.SetComputerName(u"127.0.0.1"_s);
            Conexion.SetServerName(QString::fromUtf16(kNombreServidor));
            Conexion.Open();
            Variant pedido(LoginRequest(u"MGOMEZ"_s, u"Gomez.2024"_s, 1, u"KFerrox"_s));
            Variant respuesta(VariantArray{});
            Variant error(QString{});
            if (Conexion.GetAppServer().Call(u"ProgramLogin"_s, {&pedido, &respuesta, &error}).ToInt() != 0)
                return u"login refused: "_s + error.ToString();
            // The dataset is tied to the connection once the login has been accepted, so its
            // requests belong to a session the server knows.
            CdsTemporal.SetName(u"CdsTemporal"_s);
            CdsTemporal.SetRemoteServer(&Conexion);
            CdsTemporal.SetProviderName(u"DtsPTemporal"_s);
            return QString();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    }
};

// Runs on the engine given as parameter. FSesion uses the module's numbering, while FClient is a
// second login that reads and changes the tables directly, so the results are not checked with the
// code under test.
class ConsecutivoTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        QString error;
        bool skipped = false;
        // An engine that is not available here is reported through the flag and skips the test;
        // another failure to start is an error. Both macros return from SetUp, so the logins below
        // are not tried.
        if (!FServer.Start(GetParam(), {}, error, skipped)) {
            if (skipped)
                GTEST_SKIP() << error.toStdString();
            FAIL() << error.toStdString();
        }
        FClient = std::make_unique<WireClient>(FServer.Port());
        ASSERT_EQ(FClient->Login(u"MGOMEZ"_s, u"Gomez.2024"_s).Result().ToInt(), 0);
        const QString fallo = FSesion.Iniciar(FServer.Port());
        ASSERT_TRUE(fallo.isEmpty()) << fallo.toStdString();
    }

    // The counter as the database holds it, read past the module.
    int Contador(const QString &tabla, int consecutivo, int ano = 0, int mes = 0)
    {
        // A permanent counter is a column of GN_CONSE. Periodic ones have a row in GN_PERCO for
        // the year and month, where an annual counter uses month 0.
        const QString sql =
            tabla == u"GN_CONSE"_s
                ? u"SELECT NUM_CONS FROM GN_CONSE WHERE COD_EMPR = 1 AND COD_CONS = %1"_s.arg(consecutivo)
                : u"SELECT NUM_CONS FROM GN_PERCO WHERE COD_EMPR = 1 AND COD_CONS = %1 AND "
                  u"ANO_PERI = %2 AND MES_PERI = %3"_s.arg(consecutivo)
                      .arg(ano)
                      .arg(mes);
        const WireAnswer answer = FClient->Open(u"DtsPTemporal"_s, sql);
        EXPECT_EQ(answer.status, 200) << answer.ErrorMessage().toStdString();
        // No row gives -999, a value that none of the tests expects, so it fails the comparison at
        // the caller.
        return answer.Rows().isEmpty() ? -999 : answer.Value(0, u"NUM_CONS"_s).toInt();
    }

    AppServerInstance FServer;
    std::unique_ptr<WireClient> FClient;
    Sesion FSesion;
};

TEST_P(ConsecutivoTest, ReadsEveryCode)
{
    struct Caso {
        quint16 documento;
        TDateTime fecha;
        int esperado;
        const char *que;
    };
    // Reading does not advance a counter, so the cases do not affect one another and the order is
    // free. The time of day must not move a date into the next period: 0.999 is about 23:58 on 31
    // December and still reads December's 9, while the following day reads January's 1.
    const Caso casos[] = {
        {10, F(2024, 3, 15), 41, "permanent"},
        {10, F(1999, 1, 1), 41, "permanent, any date"},
        {11, F(2024, 6, 15), 5, "annual"},
        {11, F(2026, 12, 31), 20, "annual at its limit"},
        {11, F(2023, 6, 15), TConsecutivo::kSinContador, "annual without a row for the year"},
        {12, F(2024, 3, 15), 7, "monthly"},
        {12, F(2024, 12, 31, 0.999), 9, "monthly, last moment of December"},
        {12, F(2025, 1, 1), 1, "monthly, first day of January"},
        {12, F(2024, 4, 1), TConsecutivo::kSinContador, "monthly without a row for the month"},
        {13, F(2024, 3, 15), TConsecutivo::kSinNumerar, "not numbered"},
        {14, F(2024, 3, 15), TConsecutivo::kSinContador, "consecutive that does not exist"},
        {99, F(2024, 3, 15), TConsecutivo::kNoExiste, "document type that does not exist"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(FSesion.Consecutivo.Leer_Consecutivo(1, c.documento, c.fecha), c.esperado) << c.que;
    // Company 3 has no document type 10, which gives the same code as an unknown type.
    EXPECT_EQ(FSesion.Consecutivo.Leer_Consecutivo(3, 10, F(2024, 3, 15)), TConsecutivo::kNoExiste);
}

TEST_P(ConsecutivoTest, AdvancesByPeriod)
{
    TConsecutivo &numeracion = FSesion.Consecutivo;
    EXPECT_TRUE(numeracion.Actualizar_Consecutivo(1, 10, F(2024, 3, 15)));
    // From 41 to 42 in the table itself. The read that follows uses a date in 2030, since a
    // permanent counter ignores the period.
    EXPECT_EQ(Contador(u"GN_CONSE"_s, 1), 42);
    EXPECT_EQ(numeracion.Leer_Consecutivo(1, 10, F(2030, 1, 1)), 42);

    // Across the month end each month keeps its own counter.
    EXPECT_TRUE(numeracion.Actualizar_Consecutivo(1, 12, F(2024, 12, 31, 0.9)));
    // December goes from 9 to 10 and January stays at 1; the update for January then reverses the
    // roles, and March is untouched by both.
    EXPECT_EQ(Contador(u"GN_PERCO"_s, 3, 2024, 12), 10);
    EXPECT_EQ(Contador(u"GN_PERCO"_s, 3, 2025, 1), 1);
    EXPECT_TRUE(numeracion.Actualizar_Consecutivo(1, 12, F(2025, 1, 1)));
    EXPECT_EQ(Contador(u"GN_PERCO"_s, 3, 2024, 12), 10);
    EXPECT_EQ(Contador(u"GN_PERCO"_s, 3, 2025, 1), 2);
    EXPECT_EQ(Contador(u"GN_PERCO"_s, 3, 2024, 3), 7);

    // A limit of 0 is no limit.
    EXPECT_TRUE(numeracion.Actualizar_Consecutivo(1, 11, F(2025, 2, 1)));
    EXPECT_EQ(Contador(u"GN_PERCO"_s, 2, 2025, 0), 2);

    // A month without a row changes nothing and says so.
    EXPECT_FALSE(numeracion.Actualizar_Consecutivo(1, 12, F(2024, 4, 1)));
}

// The counter holds the next number to hand out, so 20 with a limit of 20 is still usable.
// Updating moves it to 21, which is past the limit: from then on reading and taking give kLleno,
// and a further update is refused and leaves 21 in place.
TEST_P(ConsecutivoTest, AnnualCounterAtItsLimitTakesItsLastNumberThenIsFull)
{
    TConsecutivo &numeracion = FSesion.Consecutivo;
    EXPECT_EQ(numeracion.Leer_Consecutivo(1, 11, F(2026, 7, 1)), 20);
    EXPECT_TRUE(numeracion.Actualizar_Consecutivo(1, 11, F(2026, 7, 1)));
    EXPECT_EQ(numeracion.Leer_Consecutivo(1, 11, F(2026, 7, 1)), TConsecutivo::kLleno);
    EXPECT_FALSE(numeracion.Actualizar_Consecutivo(1, 11, F(2026, 7, 1)));
    EXPECT_EQ(Contador(u"GN_PERCO"_s, 2, 2026, 0), 21);
    EXPECT_EQ(numeracion.Tomar_Consecutivo(1, 11, F(2026, 7, 1)), TConsecutivo::kLleno);
}

// A type that is not numbered has nothing to advance, so its update counts as a success; a
// consecutive or document type that does not exist makes it fail. Neither touches the permanent
// counter, and Tomar_Consecutivo passes on the code that reading gives.
TEST_P(ConsecutivoTest, TypesWithoutACounter)
{
    TConsecutivo &numeracion = FSesion.Consecutivo;
    EXPECT_TRUE(numeracion.Actualizar_Consecutivo(1, 13, F(2024, 3, 15)));
    EXPECT_FALSE(numeracion.Actualizar_Consecutivo(1, 14, F(2024, 3, 15)));
    EXPECT_FALSE(numeracion.Actualizar_Consecutivo(1, 99, F(2024, 3, 15)));
    EXPECT_EQ(Contador(u"GN_CONSE"_s, 1), 41);
    EXPECT_EQ(numeracion.Tomar_Consecutivo(1, 13, F(2024, 3, 15)), TConsecutivo::kSinNumerar);
    EXPECT_EQ(numeracion.Tomar_Consecutivo(1, 99, F(2024, 3, 15)), TConsecutivo::kNoExiste);
}

TEST_P(ConsecutivoTest, LowerCasePeriodLetterCounts)
{
    // Changed through the other session before the module reads the row. The letter must select
    // the monthly counter for reading, which gives 7, and for updating, which leaves 8.
    ASSERT_EQ(FClient->Execute(u"UPDATE GN_CONSE SET PER_CONS = 'm' WHERE COD_EMPR = 1 AND COD_CONS = 3"_s)
                  .Result()
                  .ToInt(),
              0);
    EXPECT_EQ(FSesion.Consecutivo.Leer_Consecutivo(1, 12, F(2024, 3, 15)), 7);
    EXPECT_TRUE(FSesion.Consecutivo.Actualizar_Consecutivo(1, 12, F(2024, 3, 15)));
    EXPECT_EQ(Contador(u"GN_PERCO"_s, 3, 2024, 3), 8);
}

// A dataset without a remote server makes the requests fail. The caller must get a code or false,
// not an exception.
TEST_P(ConsecutivoTest, ErrorsBecomeCodes)
{
    SClientDataSet sinServidor;
    sinServidor.SetProviderName(u"DtsPTemporal"_s);
    TConsecutivo numeracion(sinServidor);
    EXPECT_EQ(numeracion.Leer_Consecutivo(1, 10, F(2024, 3, 15)), TConsecutivo::kNoExiste);
    EXPECT_FALSE(numeracion.Actualizar_Consecutivo(1, 10, F(2024, 3, 15)));
    EXPECT_EQ(numeracion.Tomar_Consecutivo(1, 10, F(2024, 3, 15)), TConsecutivo::kNoExiste);
}

TEST_P(ConsecutivoTest, TwoSessionsTakingNumbersAtOnceNeverShareOne)
{
    constexpr int kPorSesion = 15;
    std::vector<int> tomados[2];
    QString errores[2];
    // Each thread builds its own session, so no connection or dataset is shared. The threads write
    // to different elements of the arrays, which are read after both joins, so no lock is needed.
    auto tomar = [&](int cual) {
        Sesion sesion;
        // The reason is carried out of the thread and asserted after the joins, where it can end
        // the test.
        errores[cual] = sesion.Iniciar(FServer.Port());
        if (!errores[cual].isEmpty())
            return;
        // The two types alternate, so even positions hold permanent numbers and odd ones monthly
        // numbers; the sorting below relies on this.
        for (int i = 0; i < kPorSesion; ++i) {
            tomados[cual].push_back(sesion.Consecutivo.Tomar_Consecutivo(1, 10, F(2024, 3, 15)));
            tomados[cual].push_back(sesion.Consecutivo.Tomar_Consecutivo(1, 12, F(2025, 1, 20)));
        }
    };
    std::thread a(tomar, 0), b(tomar, 1);
    a.join();
    b.join();
    ASSERT_TRUE(errores[0].isEmpty()) << errores[0].toStdString();
    ASSERT_TRUE(errores[1].isEmpty()) << errores[1].toStdString();
    QSet<int> permanentes, mensuales;
    for (const auto &lista : tomados)
        for (size_t i = 0; i < lista.size(); ++i) {
            // A code returned in place of a number would show up here before being counted as one.
            ASSERT_GT(lista[i], 0) << "a session got no number";
            QSet<int> &destino = i % 2 == 0 ? permanentes : mensuales;
            EXPECT_FALSE(destino.contains(lista[i])) << "number " << lista[i] << " handed out twice";
            destino.insert(lista[i]);
        }
    // Two sessions of 15 give 30 different numbers. The counters must have moved by just as much,
    // from 41 to 71 and from 1 to 31, so no number was skipped or lost.
    EXPECT_EQ(permanentes.size(), 2 * kPorSesion);
    EXPECT_EQ(Contador(u"GN_CONSE"_s, 1), 41 + 2 * kPorSesion);
    EXPECT_EQ(Contador(u"GN_PERCO"_s, 3, 2025, 1), 1 + 2 * kPorSesion);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConsecutivoTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

} // namespace
} // namespace kferrox
