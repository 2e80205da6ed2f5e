// The process log, flags and numbering written through DBGnLibre to a demo database, on
// SQLite and on a throw-away PostgreSQL, and the clean-up through the application server.

#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/SDatabase.h"
#include "data/dataset/SQuery.h"
#include "data/dataset/TField.h"
#include "data/gnlibre/UGnLibre.h"
#include "data/remote/SDCOMConnection.h"
#include "tests/servers/appserver/AppServerFixture.h"
#include "tests/support/ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;
using namespace kferrox::test;

// Points the settings root at a folder whose Version/GnLibre.ini names `database`.
void EscribirConexion(const QTemporaryDir &raiz, const QString &dbSpec)
{
    // The folder has to exist first, because opening a QFile for writing does not create missing
    // folders.
    QDir(raiz.path()).mkpath(u"Version"_s);
    QFile ini(raiz.filePath(u"Version/GnLibre.ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString texto = u"[DBGnLibre]\n"_s;
    // A PostgreSQL address is split into separate keys, and the leading slash of its path is cut,
    // so /demo becomes demo. Any other value is taken as the path of an SQLite file.
    if (dbSpec.startsWith(u"postgresql://"_s)) {
        const QUrl url(dbSpec);
        texto += u"Driver=PG\nServer=%1\nPort=%2\nDatabase=%3\nUser=%4\nPassword=\n"_s.arg(url.host())
                     .arg(url.port())
                     .arg(url.path().mid(1), url.userName());
    } else {
        texto += u"Driver=SQLite\nDatabase=%1\n"_s.arg(dbSpec);
    }
    ini.write(texto.toUtf8());
}

class GnLibreLogTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        QString error;
        bool skipped = false;
        if (!FServer.Start(GetParam(), {}, error, skipped)) {
            // An engine that is not available on this machine skips the test; any other start-up
            // error fails it. Both macros return from SetUp, and the test body is then not run.
            if (skipped)
                GTEST_SKIP() << error.toStdString();
            FAIL() << error.toStdString();
        }
        // The order matters: ConectarDBGnLibre finds the connection file through this variable, so
        // the variable and the file must both be there before it is called.
        qputenv("ZELNOR_HOME", FRaiz.path().toLocal8Bit());
        EscribirConexion(FRaiz, FServer.DbSpec());
        FModulo = std::make_unique<TDtmGnLibre>(nullptr, FContexto, FUi);
        ASSERT_NO_THROW(FModulo->ConectarDBGnLibre());
        // FDb points into the module and is valid only while FModulo lives.
        FDb = &FModulo->DBGnLibre();
    }
    void TearDown() override
    {
        // The module goes first, while its server and settings are still there. This also runs
        // after a skipped SetUp, when the pointer is empty and reset does nothing.
        FModulo.reset();
        qunsetenv("ZELNOR_HOME");
    }

    void Iniciar(bool lotes, int corrida = 77, const QString &programa = QStringLiteral("kferrox"))
    {
        auto inic =
            lotes
                ? &TDtmGnLibre::InicLogCache
                : static_cast<void (TDtmGnLibre::*)(const QString &, int, int, SDatabase *, const QString &,
                                                    TDateTime, const QString &, int)>(&TDtmGnLibre::InicLog);
        (FModulo.get()->*inic)(programa, 1, corrida, FDb, u"ADMIN"_s, TDateTime::EncodeDate(2024, 3, 5),
                               QString(), 3);
    }

    // Reads the log back from the table and not from the module, so lines that are still held in
    // memory do not show up.
    QStringList Textos(int corrida = 77)
    {
        SQuery q;
        q.SetConnection(FDb);
        q.SQL().SetText(
            u"SELECT TXT_ERRO FROM GN_DLOGE WHERE COD_EMPR = 1 AND RMT_LOGP = :PIN_R ORDER BY RMT_ERRO"_s);
        q.ParamByName(u"PIN_R"_s).SetAsInteger(corrida);
        q.Open();
        QStringList textos;
        for (q.First(); !q.Eof(); q.Next())
            textos.append(q.Fields(0).AsString());
        return textos;
    }

    int Entero(const QString &sql)
    {
        SQuery q;
        q.SetConnection(FDb);
        q.SQL().SetText(sql);
        q.Open();
        // -1 marks a query without rows, which keeps it apart from a count of 0.
        return q.IsEmpty() ? -1 : q.Fields(0).AsInteger();
    }

    AppServerInstance FServer;
    QTemporaryDir FRaiz;
    TSessionContext FContexto;
    ScriptedUi FUi;
    std::unique_ptr<TDtmGnLibre> FModulo;
    SDatabase *FDb = nullptr;
};

TEST_P(GnLibreLogTest, DirectLogGrowsOneRowPerRun)
{
    Iniciar(false);
    EXPECT_EQ(FModulo->gStCodProg, u"KFERROX"_s); // as the program master spells it
    EXPECT_FALSE(FModulo->gBoIndErro);
    // A numeric code is rounded, 12.6 to 13, while a text code such as E-7 is kept. The driver
    // marks and the dbo. prefix are removed from the message.
    FModulo->GrabarLog(Variant(12.6), u"[ODBC][Microsoft]falla la cuenta dbo.BI_EMPLE"_s);
    FModulo->GrabarLog(Variant(u"E-7"_s), u"sin saldo"_s);
    FModulo->GrabarLogQ2(u"[SQL Server]texto solo"_s);
    EXPECT_TRUE(FModulo->gBoIndErro);
    // Three calls leave a single row: each later line is appended to it after a line break.
    // GrabarLogQ2 adds no code in front.
    EXPECT_EQ(Textos(),
              QStringList{u"<b>13:</b>  falla la cuenta BI_EMPLE\r\n<b>E-7:</b>  sin saldo\r\ntexto solo"_s});

    // A new row is cut to 1024 characters; an appended line is kept whole.
    Iniciar(false, 78);
    const QString largo(1100, u'x');
    FModulo->GrabarLogQ2(largo);
    FModulo->GrabarLogQ2(largo);
    const QStringList textos = Textos(78);
    ASSERT_EQ(textos.size(), 1);
    // Both lines went in through GrabarLogQ2 and are stored whole: 1100 plus 2 plus 1100 is 2202
    // characters.
    EXPECT_EQ(textos.first(), largo + u"\r\n"_s + largo);
    FModulo->GrabarLog(Variant(1), largo);
    Iniciar(false, 79);
    FModulo->GrabarLog(Variant(1), largo);
    // Run 79 starts a new row through GrabarLog, and there the stored text stops at 1024
    // characters.
    EXPECT_EQ(Textos(79).first().size(), 1024);
}

TEST_P(GnLibreLogTest, BatchLogWritesEveryFiftyRows)
{
    Iniciar(true);
    for (int i = 1; i <= 49; ++i)
        FModulo->GrabarLog(Variant(i), u"línea %1"_s.arg(i));
    // In batch mode 49 lines are still pending and the table is empty. The next one completes the
    // fifty, and since it comes from GrabarLogQ2, both methods must feed the same batch.
    EXPECT_TRUE(Textos().isEmpty());
    FModulo->GrabarLogQ2(u"la quincuagésima"_s);
    EXPECT_EQ(Textos().size(), 50);
    FModulo->GrabarLog(Variant(51), u"pendiente"_s);
    EXPECT_EQ(Textos().size(), 50);
    // The 51st line starts a new batch and would stay in memory; a run has to end with this call
    // to write what is left.
    FModulo->AplicarLogCache();
    const QStringList textos = Textos();
    ASSERT_EQ(textos.size(), 51);
    EXPECT_EQ(textos.first(), u"<b>1:</b>  línea 1"_s);
    EXPECT_EQ(textos.at(49), u"la quincuagésima"_s);
    EXPECT_EQ(
        Entero(
            u"SELECT COUNT(*) FROM GN_DLOGE WHERE RMT_LOGP = 77 AND RMT_THRD = 3 AND COD_PROG = 'KFERROX'"_s),
        51);
    FModulo->AplicarLogCache(); // nothing pending: nothing written twice
    EXPECT_EQ(Textos().size(), 51);
}

TEST_P(GnLibreLogTest, AProgramMissingFromTheMasterLogsWithAnEmptyCode)
{
    for (const bool lotes : {false, true}) {
        SCOPED_TRACE(lotes ? "batch" : "direct");
        const int corrida = lotes ? 91 : 90;
        Iniciar(lotes, corrida, u"NOEXISTE"_s);
        EXPECT_EQ(FModulo->gStCodProg, QString());
        ASSERT_NO_THROW(FModulo->GrabarLogQ2(u"uno"_s));
        ASSERT_NO_THROW(FModulo->GrabarLogQ2(u"dos"_s));
        ASSERT_NO_THROW(FModulo->AplicarLogCache());
        EXPECT_EQ(Textos(corrida), lotes ? QStringList({u"uno"_s, u"dos"_s}) : QStringList{u"uno\r\ndos"_s});
        EXPECT_EQ(Entero(u"SELECT COUNT(*) FROM GN_DLOGE WHERE RMT_LOGP = %1 AND TRIM(COD_PROG) = ''"_s.arg(
                      corrida)),
                  lotes ? 2 : 1);
    }
}

TEST_P(GnLibreLogTest, ABatchThatCannotBeWrittenSaysWhyAndKeepsItsRows)
{
    Iniciar(true);
    FModulo->GrabarLogQ2(u"uno"_s);
    FModulo->GrabarLogQ2(u"dos"_s);
    FDb->ExecSQL(u"ALTER TABLE GN_DLOGE RENAME TO GN_DLOGX"_s);
    try {
        FModulo->AplicarLogCache();
        ADD_FAILURE() << "a batch that was not written passed for written";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().startsWith(u"Error AplicarLogCache: "_s)) << e.Message().toStdString();
    }
    FDb->ExecSQL(u"ALTER TABLE GN_DLOGX RENAME TO GN_DLOGE"_s);
    FModulo->AplicarLogCache();
    EXPECT_EQ(Textos(), QStringList({u"uno"_s, u"dos"_s}));
}

TEST_P(GnLibreLogTest, InMemoryLogTouchesNoTable)
{
    // Without arguments InicLog starts a log that lives only in CdsRptErrores. The calls ending in
    // Cli add one record per message there, trimmed and without driver marks.
    FModulo->InicLog();
    FModulo->GrabarLogCli(Variant(4.4), u"  [Firedac]uno  "_s);
    FModulo->GrabarLogQ2Cli(u" dos "_s);
    EXPECT_TRUE(FModulo->gBoIndErro);
    TClientDataSet &errores = *FModulo->CdsRptErrores();
    ASSERT_EQ(errores.RecordCount(), 2);
    errores.First();
    EXPECT_EQ(errores.FieldByName(u"TXT_ERRO"_s).AsString(), u"<b>4:</b>  uno"_s);
    errores.Next();
    EXPECT_EQ(errores.FieldByName(u"TXT_ERRO"_s).AsString(), u"dos"_s);
    EXPECT_EQ(Entero(u"SELECT COUNT(*) FROM GN_DLOGE"_s), 0);

    TClientDataSet paquete;
    // The incoming packet names its text field TEX_EROR, whereas the module's own dataset uses
    // TXT_ERRO. CopiarErrores adds its record to the two already there.
    paquete.AddField(u"TEX_EROR"_s, TFieldType::ftMemo);
    paquete.CreateDataSet();
    paquete.AppendRecord({Variant(u"del servidor"_s)});
    FModulo->CopiarErrores(paquete.XMLData());
    EXPECT_EQ(errores.RecordCount(), 3);
    EXPECT_ANY_THROW(FModulo->CopiarErrores(u"esto no es un paquete"_s));
    // Starting again empties the same dataset object, so the reference taken above stays valid,
    // and it clears the error flag.
    FModulo->InicLog();
    EXPECT_EQ(errores.RecordCount(), 0);
    EXPECT_FALSE(FModulo->gBoIndErro);
}

TEST_P(GnLibreLogTest, FlagsAreNumberedAndWrittenToTheirFile)
{
    // InicBanderas receives neither company nor run. The flags are stored under company 1 and run
    // 77 set here, so the log must be started first.
    Iniciar(false);
    // None of these subfolders exists yet; they have to be created along with the file.
    const QString archivo = FRaiz.filePath(u"banderas/2024/03/corrida.txt"_s);
    FModulo->InicBanderas(archivo, FDb, u"ADMIN"_s, TDateTime::EncodeDate(2024, 3, 5));
    FModulo->GenerarBandera(u"empleado 10 sin cuenta"_s);
    FModulo->GenerarBandera(u"empleado 11 sin cuenta"_s);
    // The flag file is read only after this call has closed it. From then on GenerarBandera has no
    // file to write to and raises, as checked below.
    FModulo->CerrarBanderas(TDateTime(), TDateTime());
    QFile texto(archivo);
    ASSERT_TRUE(texto.open(QIODevice::ReadOnly));
    EXPECT_EQ(texto.readAll(), QByteArray("empleado 10 sin cuenta\nempleado 11 sin cuenta\n"));
    EXPECT_EQ(Entero(u"SELECT MAX(RMT_FLAG) FROM GN_DLOGF WHERE COD_EMPR = 1 AND RMT_LOGP = 77"_s), 2);
    EXPECT_EQ(Entero(u"SELECT RMT_MAXI FROM GN_CORMT WHERE COD_EMPR = 1 AND NOM_TABL = 'GN_DLOGF'"_s), 2);
    EXPECT_THROW(FModulo->GenerarBandera(u"sin iniciar"_s), EInOutError);

    // The stored maximum and the table's own both count.
    FDb->ExecSQL(u"UPDATE GN_CORMT SET RMT_MAXI = 40 WHERE COD_EMPR = 1 AND NOM_TABL = 'GN_DLOGF'"_s);
    // The stored 40 beats the table's own maximum of 2, so the next number is 41. The table name
    // is accepted in small letters.
    EXPECT_EQ(
        FModulo->GenerarRMT(Variant::Array({Variant(1), Variant(u"gn_dlogf"_s), Variant(u"RMT_FLAG"_s)})),
        41);
    // Company 2 has neither a counter nor rows, so numbering starts at 1 and a second counter row
    // is stored.
    EXPECT_EQ(
        FModulo->GenerarRMT(Variant::Array({Variant(2), Variant(u"GN_DLOGF"_s), Variant(u"RMT_FLAG"_s)})), 1);
    // A table name that is more than a plain identifier raises, and the count of 2 below shows
    // that it left no counter row behind.
    EXPECT_THROW(FModulo->GenerarRMT(Variant::Array(
                     {Variant(1), Variant(u"GN_DLOGF; DROP TABLE GN_CORMT"_s), Variant(u"RMT_FLAG"_s)})),
                 EDatabaseError);
    EXPECT_EQ(Entero(u"SELECT COUNT(*) FROM GN_CORMT"_s), 2);
}

TEST_P(GnLibreLogTest, CleanUpGoesThroughTheApplicationServer)
{
    Iniciar(false);
    FModulo->GrabarLogQ2(u"para borrar"_s);
    // These two rows are inserted by hand with the company, run, user and program of the log line
    // above, since those are the values the clean-up is called with.
    FDb->ExecSQL(
        u"INSERT INTO GN_LOGPR (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG) "
        u"VALUES ('ADMIN', '2024-03-05 10:00:00', 'A', 1, 77, 'ADMIN', 'KFERROX')"_s);
    FDb->ExecSQL(
        u"INSERT INTO GN_RGPRO (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG) "
        u"VALUES ('ADMIN', '2024-03-05 10:00:00', 'A', 1, 77, 'ADMIN', 'KFERROX')"_s);

    TServerRegistry registro;
    registro.Register({QString::fromUtf16(kNombreServidor), QUuid::fromString(QStringView(kGuidServidor)),
                       FServer.Port(), u"127.0.0.1"_s});
    SDCOMConnection conexion;
    // The connection gets a copy of the registry, so the server must be registered before this
    // line. It is then found by name on the port the fixture chose.
    conexion.SetRegistry(std::make_shared<const TServerRegistry>(registro));
    conexion.SetComputerName(u"127.0.0.1"_s);
    conexion.SetServerName(QString::fromUtf16(kNombreServidor));
    Variant pedido(LoginRequest(u"MGOMEZ"_s, u"Gomez.2024"_s, 1, u"KFerrox"_s));
    Variant respuesta(VariantArray{});
    Variant error(QString{});
    // The arguments go by pointer so that the call can write the answer and the error into them.
    // Only 0 means the login succeeded; with anything else the checks below would say nothing
    // about the clean-up.
    ASSERT_EQ(conexion.GetAppServer().Call(u"ProgramLogin"_s, {&pedido, &respuesta, &error}).ToInt(), 0);

    // Blanks around the user and small letters still match the stored ADMIN and KFERROX. This one
    // call empties both the error lines and the process header; the process register needs its own
    // call below.
    TDtmGnLibre::LimpiarLogErrores(conexion, 1, 77, u" admin "_s, u"kferrox"_s);
    EXPECT_EQ(Entero(u"SELECT COUNT(*) FROM GN_DLOGE"_s), 0);
    EXPECT_EQ(Entero(u"SELECT COUNT(*) FROM GN_LOGPR"_s), 0);
    TDtmGnLibre::LimpiarRegistroProc(conexion, 1, 77, u"ADMIN"_s, u"KFERROX"_s);
    EXPECT_EQ(Entero(u"SELECT COUNT(*) FROM GN_RGPRO"_s), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, GnLibreLogTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

} // namespace
} // namespace kferrox
