// The DigiFlags dialog against the reference application server's demo data.

#include "framework/comandos/DlgDigiflags.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/TField.h"
#include "data/remote/SDCOMConnection.h"
#include "host/SessionContext.h"
#include "tests/framework/Screenshot.h"
#include "tests/servers/appserver/AppServerFixture.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;
using namespace kferrox::test;

// The codes become numbered parameters, so a quote inside one, as in O'B, has no effect on the
// statement. The spacing is compared exactly: a single condition keeps a blank before the closing
// parenthesis, while the last of three does not.
TEST(DlgDigiflags, ConditionBindsEveryCode)
{
    const QString uno = TDlgDigiflags::SentenciaVariables({u"KFERANEX"_s});
    EXPECT_TRUE(uno.endsWith(u" AND (COD_VARI = :PST_COD_VARI1 )"_s)) << uno.toStdString();
    const QString tres = TDlgDigiflags::SentenciaVariables({u"A"_s, u"O'B"_s, u"C"_s});
    EXPECT_TRUE(tres.endsWith(
        u" AND (COD_VARI = :PST_COD_VARI1  OR COD_VARI = :PST_COD_VARI2  OR COD_VARI = :PST_COD_VARI3)"_s))
        << tres.toStdString();
}

// Gives a test its own SQLite server and a logged-in connection, which the dialogs borrow instead
// of opening one themselves.
class DlgDigiflagsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        bool omitido = false;
        ASSERT_TRUE(FServidor.Start(Engine::SQLite, {}, error, omitido)) << error.toStdString();
        // The connection looks its server up by name, and the port is known only once Start has
        // succeeded, so the registry is filled here and not earlier.
        TServerRegistry registro;
        registro.Register({QString::fromUtf16(kNombreServidor), QUuid::fromString(QStringView(kGuidServidor)),
                           FServidor.Port(), u"127.0.0.1"_s});
        FConexion.SetRegistry(std::make_shared<const TServerRegistry>(registro));
        FConexion.SetComputerName(u"127.0.0.1"_s);
        FConexion.SetServerName(QString::fromUtf16(kNombreServidor));
        // The call takes pointers because it answers through the second and third values; a result
        // of 0 means the login was accepted.
        Variant pedido(LoginRequest(u"MGOMEZ"_s, u"Gomez.2024"_s, 1, u"KFerrox"_s));
        Variant respuesta(VariantArray{});
        Variant fallo(QString{});
        ASSERT_EQ(FConexion.GetAppServer().Call(u"ProgramLogin"_s, {&pedido, &respuesta, &fallo}).ToInt(), 0);
    }
    // Writes straight into the server's SQLite file, as an administrator's tool would.
    void Ejecutar(const QString &sql)
    {
        // Qt requires the database handle and its queries to be gone before removeDatabase, hence
        // the inner block. Removing the name also lets a later call add it again.
        const QString nombre = u"digiflags-semilla"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, nombre);
            db.setDatabaseName(FServidor.DbSpec());
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery consulta(db);
            ASSERT_TRUE(consulta.exec(sql)) << consulta.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(nombre);
    }

    // Declared before the connection, so it is destroyed after it and the server outlives its
    // client.
    AppServerInstance FServidor;
    SDCOMConnection FConexion;
};

TEST_F(DlgDigiflagsTest, ListsTheCompanysValues)
{
    // The last argument is the company: KFERTAMA is 10240 for company 1 and 2048 for company 2,
    // which shows that the values are not mixed.
    TDlgDigiflags dialogo(nullptr, {u"KFERANEX"_s, u"KFERTAMA"_s}, FConexion, 1);
    SClientDataSet &variables = *dialogo.CdsVariables();
    ASSERT_EQ(variables.RecordCount(), 2);
    ASSERT_TRUE(variables.Locate(u"COD_VARI"_s, Variant(u"KFERTAMA"_s)));
    EXPECT_EQ(variables.FieldByName(u"VAL_VARI"_s).AsString().trimmed(), u"10240"_s);
    auto *grilla = dialogo.findChild<QTableView *>(u"DBGrid1"_s);
    ASSERT_NE(grilla, nullptr);
    EXPECT_EQ(grilla->model()->headerData(1, Qt::Horizontal).toString(), u"Descripción"_s);
    test::Screenshot(dialogo, u"digiflags.png"_s);

    TDlgDigiflags otra(nullptr, {u"KFERTAMA"_s}, FConexion, 2);
    ASSERT_EQ(otra.CdsVariables()->RecordCount(), 1);
    EXPECT_EQ(otra.CdsVariables()->FieldByName(u"VAL_VARI"_s).AsString().trimmed(), u"2048"_s);
}

TEST_F(DlgDigiflagsTest, ACodeWithQuotesIsMatchedAsAValue)
{
    // Doubled quotes in the SQL literal store the code KF'X'. The row is written for company 0 and
    // is still expected in the list of company 1.
    Ejecutar(u"INSERT INTO GN_DIGIF (ACT_USUA, ACT_HORA, ACT_ESTA, COD_VARI, EMP_VARI, PAI_VARI, DES_VARI, "
             u"VAL_VARI) VALUES ('ADMIN', '2024-01-15 08:00:00.000', 'A', 'KF''X''', 0, 0, 'Con comillas', "
             u"'uno')"_s);
    // A code that would widen the condition if it were written into the statement.
    TDlgDigiflags dialogo(nullptr, {u"KF'X'"_s, u"') OR ('1'='1"_s, u"KFERANEX"_s}, FConexion, 1);
    SClientDataSet &variables = *dialogo.CdsVariables();
    // The codes must travel as parameter values, so no part of them may appear in the command
    // text.
    EXPECT_FALSE(variables.CommandText().contains(u"KF"_s)) << variables.CommandText().toStdString();
    QStringList codigos;
    QStringList valores;
    for (variables.First(); !variables.Eof(); variables.Next()) {
        codigos.append(variables.FieldByName(u"COD_VARI"_s).AsString().trimmed());
        valores.append(variables.FieldByName(u"VAL_VARI"_s).AsString().trimmed());
    }
    // Sorting makes the comparison independent of the order in which the server returns rows.
    // Three codes were asked for and two come back, because the middle one matches nothing when
    // taken as a plain value.
    codigos.sort();
    EXPECT_EQ(codigos, QStringList({u"KF'X'"_s, u"KFERANEX"_s}));
    EXPECT_TRUE(valores.contains(u"uno"_s));
}

} // namespace
} // namespace kferrox
