// The DigiFlags dialog against the reference application server's demo data.

#include "framework/comandos/DlgDigiflags.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/TField.h"
#include "data/remote/SDCOMConnection.h"
#include "host/SessionContext.h"
#include "tests/servers/appserver/AppServerFixture.h"

#include <QDir>
#include <QTableView>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;
using namespace kferrox::test;

TEST(DlgDigiflags, ConditionQuotesEveryCode)
{
    const QString uno = TDlgDigiflags::SentenciaVariables({u"KFERANEX"_s});
    EXPECT_TRUE(uno.endsWith(u" AND (COD_VARI = 'KFERANEX' )"_s)) << uno.toStdString();
    const QString tres = TDlgDigiflags::SentenciaVariables({u"A"_s, u"O'B"_s, u"C"_s});
    EXPECT_TRUE(tres.endsWith(u" AND (COD_VARI = 'A'  OR COD_VARI = 'O''B'  OR COD_VARI = 'C')"_s))
        << tres.toStdString();
}

TEST(DlgDigiflags, ListsTheCompanysValues)
{
    AppServerInstance servidor;
    QString error;
    bool omitido = false;
    ASSERT_TRUE(servidor.Start(Engine::SQLite, {}, error, omitido)) << error.toStdString();
    TServerRegistry registro;
    registro.Register({QString::fromUtf16(kNombreServidor), QUuid::fromString(QStringView(kGuidServidor)),
                       servidor.Port(), u"127.0.0.1"_s});
    SDCOMConnection conexion;
    conexion.SetRegistry(std::make_shared<const TServerRegistry>(registro));
    conexion.SetComputerName(u"127.0.0.1"_s);
    conexion.SetServerName(QString::fromUtf16(kNombreServidor));
    Variant pedido(LoginRequest(u"MGOMEZ"_s, u"Gomez.2024"_s, 1, u"KFerrox"_s));
    Variant respuesta(VariantArray{});
    Variant fallo(QString{});
    ASSERT_EQ(conexion.GetAppServer().Call(u"ProgramLogin"_s, {&pedido, &respuesta, &fallo}).ToInt(), 0);

    TDlgDigiflags dialogo(nullptr, {u"KFERANEX"_s, u"KFERTAMA"_s}, conexion, 1);
    SClientDataSet &variables = *dialogo.CdsVariables();
    ASSERT_EQ(variables.RecordCount(), 2);
    ASSERT_TRUE(variables.Locate(u"COD_VARI"_s, Variant(u"KFERTAMA"_s)));
    EXPECT_EQ(variables.FieldByName(u"VAL_VARI"_s).AsString().trimmed(), u"10240"_s);
    auto *grilla = dialogo.findChild<QTableView *>(u"DBGrid1"_s);
    ASSERT_NE(grilla, nullptr);
    EXPECT_EQ(grilla->model()->headerData(1, Qt::Horizontal).toString(), u"Descripción"_s);
    dialogo.show();
    if (const QByteArray carpeta = qgetenv("KFERROX_SCREENSHOTS"); !carpeta.isEmpty())
        dialogo.grab().save(QString::fromLocal8Bit(carpeta) + u"/digiflags.png"_s);

    TDlgDigiflags otra(nullptr, {u"KFERTAMA"_s}, conexion, 2);
    ASSERT_EQ(otra.CdsVariables()->RecordCount(), 1);
    EXPECT_EQ(otra.CdsVariables()->FieldByName(u"VAL_VARI"_s).AsString().trimmed(), u"2048"_s);
}

} // namespace
} // namespace kferrox
