// Login throttling against the real server, on SQLite and on PostgreSQL: a user locked out
// after repeated failures (the right password included), one client address likewise, the
// lockout kept across a restart and ended after its period, the inactive user's refusal that
// never confirms a password, and the failure table out of reach of the module's SQL.

#include "tests/servers/appserver/AppServerFixture.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QThread>

#include <thread>
#include <vector>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

const QString kWrong = u"Usuario o clave incorrectos."_s;
const QString kUserLocked = u"bloqueado por demasiados intentos fallidos"_s;
const QString kAddressLocked = u"Demasiados intentos fallidos de inicio de sesión desde la dirección"_s;

class AppServerLockout : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override { StartServer({}); }
    void StartServer(const QStringList &arguments)
    {
        QString error;
        bool skipped = false;
        if (!FServer.Start(GetParam(), arguments, error, skipped)) {
            if (skipped)
                GTEST_SKIP() << error.toStdString();
            FAIL() << error.toStdString();
        }
    }
    WireAnswer Login(const QString &user, const QString &password)
    {
        WireClient client(FServer.Port());
        return client.Login(user, password);
    }
    void FailFiveTimes(const QString &user)
    {
        for (int i = 0; i < 5; ++i) {
            const WireAnswer answer = Login(user, u"Adivinanza.%1"_s.arg(i));
            ASSERT_EQ(answer.Result().ToInt(), 1);
            ASSERT_EQ(answer.Arg(2).ToString(), kWrong);
        }
    }

    AppServerInstance FServer;
};

// The attacks, in order on one server: each request, its user and the answer it must get.
TEST_P(AppServerLockout, RefusesTheAttacksOfATable)
{
    struct Case {
        const char *attack;
        QString user, password, answer; // the answer's text (a part of it)
        int repeat = 1;
    };
    const Case cases[] = {
        {"five wrong passwords", u"MGOMEZ"_s, u"Adivinanza.1"_s, kWrong, 5},
        {"then the right one", u"MGOMEZ"_s, u"Gomez.2024"_s, kUserLocked},
        {"an unknown user is locked out alike", u"NADIE"_s, u"Adivinanza.2"_s, kWrong, 5},
        {"and says so as for a real one", u"NADIE"_s, u"Gomez.2024"_s, kUserLocked},
        {"inactive user, right password", u"CPEREZ"_s, u"Perez.2024"_s, u"inactivo"_s},
        {"inactive user, wrong password", u"CPEREZ"_s, u"Adivinanza.3"_s, u"inactivo"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attack);
        for (int i = 0; i < c.repeat; ++i) {
            const WireAnswer answer = Login(c.user, c.password);
            ASSERT_EQ(answer.status, 200);
            EXPECT_EQ(answer.Result().ToInt(), 1);
            EXPECT_TRUE(answer.Arg(2).ToString().contains(c.answer))
                << answer.Arg(2).ToString().toStdString();
            EXPECT_TRUE(answer.body.value(u"session"_s).toString().isEmpty());
        }
    }
    // Other users are not held back by MGOMEZ's lockout.
    EXPECT_EQ(Login(u"JRUIZ"_s, u"Ruiz.2024"_s).Result().ToInt(), 0);
}

TEST_P(AppServerLockout, AnInactiveUsersRefusalDoesNotTellTheRightPassword)
{
    const WireAnswer right = Login(u"CPEREZ"_s, u"Perez.2024"_s);
    const WireAnswer wrong = Login(u"CPEREZ"_s, u"Adivinanza"_s);
    EXPECT_EQ(right.Result().ToInt(), 1);
    EXPECT_EQ(wrong.Result().ToInt(), 1);
    EXPECT_FALSE(right.Arg(2).ToString().isEmpty());
    EXPECT_EQ(right.Arg(2).ToString(), wrong.Arg(2).ToString());
}

TEST_P(AppServerLockout, TheFailureTableIsOutOfReachOfTheModulesSql)
{
    FailFiveTimes(u"MGOMEZ"_s);
    WireClient admin(FServer.Port());
    ASSERT_EQ(admin.Login(u"ADMIN"_s, u"Admin.2024"_s).Result().ToInt(), 0);
    // Clearing the count, or reading whom it holds, through the module's SQL.
    const WireAnswer cleared = admin.Execute(u"DELETE FROM GN_INTEN"_s);
    EXPECT_EQ(cleared.Result().ToInt(), 1);
    const WireAnswer read = admin.Open(u"DtsPTemporal"_s, u"SELECT * FROM GN_INTEN"_s);
    EXPECT_NE(read.status, 200);
    EXPECT_TRUE(read.Rows().isEmpty());
    EXPECT_TRUE(Login(u"MGOMEZ"_s, u"Gomez.2024"_s).Arg(2).ToString().contains(kUserLocked));
}

TEST_P(AppServerLockout, KeepsTheLockoutAcrossARestart)
{
    FailFiveTimes(u"MGOMEZ"_s);
    QString error;
    ASSERT_TRUE(FServer.Restart({}, error)) << error.toStdString();
    const WireAnswer answer = Login(u"MGOMEZ"_s, u"Gomez.2024"_s);
    EXPECT_EQ(answer.Result().ToInt(), 1);
    EXPECT_TRUE(answer.Arg(2).ToString().contains(kUserLocked)) << answer.Arg(2).ToString().toStdString();
}

TEST_P(AppServerLockout, EndsTheLockoutAfterItsPeriod)
{
    QString error;
    ASSERT_TRUE(FServer.Restart({u"--lockout-seconds"_s, u"2"_s}, error)) << error.toStdString();
    FailFiveTimes(u"MGOMEZ"_s);
    EXPECT_TRUE(Login(u"MGOMEZ"_s, u"Gomez.2024"_s).Arg(2).ToString().contains(kUserLocked));
    WireAnswer answer;
    for (const QDeadlineTimer deadline(60'000); !deadline.hasExpired(); QThread::msleep(200)) {
        answer = Login(u"MGOMEZ"_s, u"Gomez.2024"_s);
        if (answer.Result().ToInt() != 1 || !answer.Arg(2).ToString().contains(kUserLocked))
            break;
    }
    EXPECT_EQ(answer.Result().ToInt(), 0) << answer.Arg(2).ToString().toStdString();
    // The count starts again: one more failure is not a lockout.
    EXPECT_EQ(Login(u"MGOMEZ"_s, u"Adivinanza"_s).Arg(2).ToString(), kWrong);
    EXPECT_EQ(Login(u"MGOMEZ"_s, u"Gomez.2024"_s).Result().ToInt(), 0);
}

TEST_P(AppServerLockout, LimitsTheFailuresOfOneAddressWhateverTheUser)
{
    // Four users' five failures each: twenty from this address.
    for (const QString &user : {u"ADMIN"_s, u"JRUIZ"_s, u"AUDITOR"_s, u"LVARGAS"_s})
        FailFiveTimes(user);
    // A user without a single failure is refused too, the right password included.
    const WireAnswer answer = Login(u"MGOMEZ"_s, u"Gomez.2024"_s);
    EXPECT_EQ(answer.Result().ToInt(), 1);
    EXPECT_TRUE(answer.Arg(2).ToString().contains(kAddressLocked)) << answer.Arg(2).ToString().toStdString();
}

TEST_P(AppServerLockout, ASuccessClearsTheUsersCount)
{
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(Login(u"MGOMEZ"_s, u"Adivinanza"_s).Arg(2).ToString(), kWrong);
        ASSERT_EQ(Login(u"MGOMEZ"_s, u"Gomez.2024"_s).Result().ToInt(), 0) << "round " << round;
    }
}

// Guesses sent at once are held to the same limit as guesses sent one after another: no more
// than five passwords of one user are ever checked before the lockout.
TEST_P(AppServerLockout, GuessesSentAtOnceAreHeldToTheSameLimit)
{
    constexpr int kGuesses = 16;
    std::vector<WireAnswer> answers(kGuesses);
    std::vector<std::thread> guessers;
    for (int i = 0; i < kGuesses; ++i)
        guessers.emplace_back([&, i] { answers[i] = Login(u"MGOMEZ"_s, u"Adivinanza.%1"_s.arg(i)); });
    for (std::thread &guesser : guessers)
        guesser.join();
    int checked = 0;
    for (const WireAnswer &answer : answers) {
        ASSERT_EQ(answer.status, 200) << QJsonDocument(answer.body).toJson().toStdString();
        const QString text = answer.Arg(2).ToString();
        EXPECT_TRUE(text == kWrong || text.contains(kUserLocked)) << text.toStdString();
        checked += text == kWrong;
    }
    EXPECT_LE(checked, 5);
    EXPECT_TRUE(Login(u"MGOMEZ"_s, u"Gomez.2024"_s).Arg(2).ToString().contains(kUserLocked));
}

INSTANTIATE_TEST_SUITE_P(Engines, AppServerLockout, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

} // namespace
