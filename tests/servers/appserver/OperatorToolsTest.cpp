// The operator's commands of kferrox-appserver: --set-service rewrites the GN_WEBSE rows,
// --set-password keeps to the password policy. Run as processes over a demo SQLite file.

#include "servers/appserver/PasswordTool.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// What one run of kferrox-appserver left behind. ExitCode is -1 for a run that crashed or was
// killed, which differs from the 0, 1 and 2 the tests expect.
struct ToolRun {
    int ExitCode = -1;
    QString Err;
};

// googletest builds a new fixture for each test, so each one works on its own temporary directory
// and a freshly seeded database, and what one test writes cannot reach another.
class OperatorTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path has to be set before the first run, because AppServer() passes FDb with --db in
        // front of the given arguments.
        FDb = FDir.filePath(u"demo.db"_s);
        const ToolRun seed = AppServer({u"--init-db"_s, u"--seed"_s, u"demo"_s});
        // A fatal failure here keeps the test body from running on a database without its demo
        // rows.
        ASSERT_EQ(seed.ExitCode, 0) << seed.Err.toStdString();
    }

    ToolRun AppServer(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess process;
        test::StopWithTest(process);
        process.start(test::BinPath(u"kferrox-appserver"_s), QStringList{u"--db"_s, FDb} + arguments);
        process.write(input);
        // Closing the channel gives the process an end of input after the written bytes. A command
        // that reads until then would otherwise wait for the timeout, above all with empty input.
        process.closeWriteChannel();
        // After 30 seconds the process is killed, and the second wait lets it end before QProcess
        // is destroyed. The failure is not fatal, so the function still returns what was written
        // to standard error.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "kferrox-appserver did not end";
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Each row as "company|type|url|wsdl|state".
    QStringList Rows(const QString &sql)
    {
        const QString name = QUuid::createUuid().toString();
        QStringList rows;
        {
            // The connection lives in a block of its own: query and db must be gone before
            // removeDatabase(), since Qt warns about removing a connection in use. Qt keeps
            // connections under global names, hence the fresh UUID.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            db.setDatabaseName(FDb);
            EXPECT_TRUE(db.open());
            QSqlQuery query(sql, db);
            while (query.next()) {
                QStringList values;
                // Trimming takes off the blanks of padded columns, and a NULL turns into an empty
                // text between the bars.
                for (int i = 0; i < query.record().count(); ++i)
                    values.append(query.value(i).toString().trimmed());
                rows.append(values.join(u'|'));
            }
        }
        QSqlDatabase::removeDatabase(name);
        return rows;
    }

    QTemporaryDir FDir;
    QString FDb;
};

TEST_F(OperatorTools, SetServicePointsOneCompanyOrAllOfThemElsewhere)
{
    const QString store = u"http://10.0.0.9:9720/MTOMServiceManager/SMTOMServiceManager.svc"_s;
    ToolRun run = AppServer({u"--set-service"_s, u"M"_s, store, u"--empresa"_s, u"2"_s});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // TIP_SERV sorts first, so the EML row precedes the three M rows. ACT_ESTA tells which row was
    // rewritten: company 2 goes to M while the others keep their A.
    const QString sql = u"SELECT COD_EMPR, TIP_SERV, WES_URLU, WES_WSDL, ACT_ESTA FROM GN_WEBSE "
                        u"ORDER BY TIP_SERV, COD_EMPR"_s;
    const QString demo = u"http://127.0.0.1:8720/MTOMServiceManager/SMTOMServiceManager.svc"_s;
    EXPECT_EQ(
        Rows(sql),
        (QStringList{
            u"1|EML|http://127.0.0.1:8730/SKWsAesml.svc/soap|http://127.0.0.1:8730/SKWsAesml.svc?wsdl|A"_s,
            u"1|M|%1|%1?singleWsdl|A"_s.arg(demo),
            u"2|M|%1|%1?singleWsdl|M"_s.arg(store),
            u"3|M|%1|%1?singleWsdl|A"_s.arg(demo),
        }));

    // Every company, with the rows a company lacked created.
    run = AppServer({u"--set-service=eml"_s, u"https://traduce.example:8443/SKWsAesml.svc/soap"_s});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The lower-case eml finds the EML rows. The other columns derive from the address: for the
    // WSDL, /soap is dropped and ?wsdl added, and WES_PEUR is the path without its first slash.
    // Company 1 had a row, now marked M; those of companies 2 and 3 are new, marked A.
    EXPECT_EQ(
        Rows(u"SELECT COD_EMPR, WES_URLU, WES_WSDL, WES_SERV, WES_PEUR, ACT_ESTA FROM GN_WEBSE "
             u"WHERE TIP_SERV = 'EML' ORDER BY COD_EMPR"_s),
        (QStringList{
            u"1|https://traduce.example:8443/SKWsAesml.svc/soap|https://traduce.example:8443/SKWsAesml.svc?wsdl|SKWsAesml|SKWsAesml.svc/soap|M"_s,
            u"2|https://traduce.example:8443/SKWsAesml.svc/soap|https://traduce.example:8443/SKWsAesml.svc?wsdl|SKWsAesml|SKWsAesml.svc/soap|A"_s,
            u"3|https://traduce.example:8443/SKWsAesml.svc/soap|https://traduce.example:8443/SKWsAesml.svc?wsdl|SKWsAesml|SKWsAesml.svc/soap|A"_s,
        }));

    // Taken after the two accepted changes, so the comparison at the end concerns the refused runs
    // alone.
    const QStringList before = Rows(sql);
    const struct {
        QStringList Arguments;
        // 1 is for a well-formed command whose type, address or company is turned down, 2 for a
        // command line that cannot be used: no address, a negative company, or --empresa alone.
        int ExitCode;
        QString Reason;
    } refused[] = {
        {{u"--set-service"_s, u"X"_s, store}, 1, u"no existe"_s},
        {{u"--set-service"_s, u"M"_s, u"ftp://equipo/ruta"_s}, 1, u"no es la dirección de un servicio"_s},
        {{u"--set-service"_s, u"M"_s, u"http://equipo"_s}, 1, u"no es la dirección de un servicio"_s},
        {{u"--set-service"_s, u"M"_s, store, u"--empresa"_s, u"9"_s}, 1, u"no existe la empresa 9"_s},
        {{u"--set-service"_s, u"M"_s}, 2, u"Falta la dirección"_s},
        {{u"--set-service"_s, u"M"_s, store, u"--empresa=-1"_s}, 2, u"--empresa"_s},
        {{u"--empresa"_s, u"1"_s}, 2, u"--empresa solo acompaña a --set-service"_s},
    };
    for (const auto &c : refused) {
        run = AppServer(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Arguments.join(u' ').toStdString() << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(c.Reason)) << run.Err.toStdString();
    }
    EXPECT_EQ(Rows(sql), before) << "a refused change touched the table";
}

TEST_F(OperatorTools, SetPasswordKeepsToThePolicy)
{
    // An empty text means the password is accepted. Nine characters fail and ten pass, which fixes
    // the minimum at 10. The last case has ten too, so its refusal comes from repeating the user's
    // name, whatever the case of the letters.
    EXPECT_TRUE(appserver::PasswordPolicyProblem(u"MGOMEZ"_s, u"Gomez.2025!"_s).isEmpty());
    EXPECT_FALSE(appserver::PasswordPolicyProblem(u"MGOMEZ"_s, u"123456789"_s).isEmpty());
    EXPECT_TRUE(appserver::PasswordPolicyProblem(u"MGOMEZ"_s, u"1234567890"_s).isEmpty());
    EXPECT_FALSE(appserver::PasswordPolicyProblem(u"ADMINISTRA"_s, u"administra"_s).isEmpty());

    const QString hash = u"SELECT HAS_CLAV FROM GN_CLAVE WHERE COD_USUA = 'MGOMEZ'"_s;
    const QStringList before = Rows(hash);
    // Without this row the later comparison would hold between two empty lists and prove nothing.
    ASSERT_EQ(before.size(), 1);
    const struct {
        // The line end is not part of the password: "ab\n" is reported as having 2 characters.
        QByteArray Input;
        QString Reason;
    } refused[] = {
        {"ab\n", u"al menos 10 caracteres (tiene 2)"_s},
        {"", u"no se recibió ninguna contraseña"_s},
    };
    for (const auto &c : refused) {
        const ToolRun run = AppServer({u"--set-password"_s, u"mgomez"_s}, c.Input);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Err.contains(c.Reason)) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(u"no se cambió nada"_s));
    }
    EXPECT_EQ(Rows(hash), before);

    const ToolRun changed = AppServer({u"--set-password"_s, u"mgomez"_s}, "Una.Clave.Larga\n");
    EXPECT_EQ(changed.ExitCode, 0) << changed.Err.toStdString();
    // The user was given as mgomez and the row of MGOMEZ changed, so the name is matched without
    // regard to case.
    EXPECT_NE(Rows(hash), before);
    // The password is the one just accepted, which leaves the unknown user as the reason for the
    // refusal.
    const ToolRun nobody = AppServer({u"--set-password"_s, u"NADIE"_s}, "Una.Clave.Larga\n");
    EXPECT_EQ(nobody.ExitCode, 1);
    EXPECT_TRUE(nobody.Err.contains(u"no existe el usuario NADIE"_s)) << nobody.Err.toStdString();
}

} // namespace
