/*
 * Runs the importer's data module against the reference servers and the demo database, and checks
 * both what it returns and the rows it leaves behind. Tests prepare rows with direct SQL, call the
 * module through the session's connection, then read the database again to confirm the effect. The
 * module keeps state between calls, such as the opened company, the base record flag and the last
 * GUID, so the order of the calls within a test matters.
 */
#include "importer/DFerrox.h"

#include "core/Errors.h"
#include "tests/importer/FerroxServidores.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// Gives each test the session's data module with a fixed clock and user, plus short accessors to
// it and to the servers.
class DtmFerroxTest : public FerroxServidoresTest {
protected:
    void SetUp() override
    {
        FerroxServidoresTest::SetUp();
        if (HasFatalFailure())
            return;
        // With the clock fixed, rows the module writes are stamped 2024-03-05 14:07:09 and can be
        // compared as plain text. MGOMEZ differs from the ADMIN of the rows inserted by SQL, so it
        // is clear who wrote what.
        Dtm().Reloj = [] { return Ahora(); };
        Dtm().SetUsuario(u"MGOMEZ"_s);
    }

    TDtmFerrox &Dtm() { return *FSesion.Dtm; }
    FerroxServidores &Servidores() { return *FServidores; }
};

} // namespace

TEST_F(DtmFerroxTest, ExtensionsAreCheckedAgainstTheCompanysListInLowerCase)
{
    // Only the last extension of the file name counts: "virus.pdf.exe" is judged as exe, and the
    // dot in the folder "anexos.pdf" does not give "sin_extension" an extension. Case is ignored,
    // so PDF and Jpeg pass.
    const struct {
        const char16_t *Archivo;
        bool Permitido;
    } casos[] = {
        {u"/srv/anexos/1020_3_contrato.PDF", true},
        {u"/srv/anexos/foto.Jpeg", true},
        {u"relativo.tif", true},
        {u"/srv/anexos/virus.pdf.exe", false},
        {u"/srv/anexos.pdf/sin_extension", false},
        {u"/srv/anexos/hoja.docx", false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(Dtm().VerifyFileExtension(QString::fromUtf16(c.Archivo)), c.Permitido)
            << QString::fromUtf16(c.Archivo).toStdString();

    // A file without an extension passes only where the list holds an empty entry.
    Servidores().Ejecutar(
        u"INSERT INTO GN_DPEXT (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_EXTE, NOM_EXTE) "
        u"VALUES ('ADMIN', '2024-01-15 08:00:00.000', 'A', 2, 99, '')"_s);
    // Opening a company loads its list, so the row has to be inserted before this call.
    Dtm().OpenInfoQuerys(2);
    EXPECT_TRUE(Dtm().VerifyFileExtension(u"/srv/anexos.pdf/sin_extension"_s));
    EXPECT_FALSE(Dtm().VerifyFileExtension(u"/srv/foto.tif"_s)); // allowed in company 1 only
}

TEST_F(DtmFerroxTest, DocumentTypesAreThoseOfTheOpenedCompany)
{
    EXPECT_TRUE(Dtm().ExisteTipoDocumento(5));
    EXPECT_FALSE(Dtm().ExisteTipoDocumento(0));
    // Switching company replaces the document types: type 5 belongs to the first company and type
    // 7 to the second.
    Dtm().OpenInfoQuerys(2);
    EXPECT_FALSE(Dtm().ExisteTipoDocumento(5));
    EXPECT_TRUE(Dtm().ExisteTipoDocumento(7));
    EXPECT_EQ(Dtm().SClntDtSGnPakac().FieldByName(u"PES_ARCH"_s).AsInteger(), 2048);
}

TEST_F(DtmFerroxTest, LookUpsSetTheBaseRecordAndLeaveTheGuidOfAMissingOne)
{
    // Two fresh employees, of whom only the first gets a contract, so the same lookup is tried
    // with and without a row.
    const double conContrato = Servidores().NuevoEmpleado(1);
    const double sinContrato = Servidores().NuevoEmpleado(1);
    Servidores().Ejecutar(
        u"INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NUM_CONT, IND_ACTI, ADJ_GUID, ACT_USUA, "
        u"ACT_HORA, ACT_ESTA) VALUES (1, ?, 77, 'A', 'guid-del-contrato', 'ADMIN', "
        u"'2024-01-15 08:00:00.000', 'A')"_s,
        {conContrato});

    EXPECT_TRUE(Dtm().ExisteRegistroBase(1, u"COD_EMPL"_s, u"NM_CONTR"_s, conContrato));
    EXPECT_TRUE(Dtm().RegistroBase());
    EXPECT_EQ(Dtm().Identificador(), u"guid-del-contrato");

    Dtm().ExisteRegistroBase(1, u"COD_EMPL"_s, u"NM_CONTR"_s, sinContrato);
    EXPECT_FALSE(Dtm().RegistroBase());
    // The GUID still belongs to the earlier employee. RegistroBase() has to be checked before
    // Identificador() is used.
    EXPECT_EQ(Dtm().Identificador(), u"guid-del-contrato");

    EXPECT_EQ(Dtm().GetRegistroBaseDocumento(1, 3, conContrato), u"");

    // A name that is not a plain identifier never reaches the server.
    Dtm().SetRegistroBase(true);
    EXPECT_THROW(Dtm().ExisteRegistroBase(1, u"COD_EMPL"_s, u"NM_CONTR WHERE 1=1 --"_s, conContrato),
                 EDatabaseError);
    EXPECT_TRUE(Dtm().RegistroBase());
    // The update refuses a bad name by returning false, whereas the lookup above raises an
    // exception.
    EXPECT_FALSE(Dtm().UpdateStatusGuidOnTable(1, u"COD_EMPL = COD_EMPL OR 1"_s, u"NM_CONTR"_s, conContrato,
                                               u"otro"_s));
    EXPECT_EQ(Servidores().Valor(u"SELECT ADJ_GUID FROM NM_CONTR WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s,
                                 {conContrato}),
              u"guid-del-contrato"_s);
}

TEST_F(DtmFerroxTest, WritesLeaveTheRowsTheTransferReliesOn)
{
    const double empleado = Servidores().NuevoEmpleado(1);
    // The short form writes document type 0 without a GUID; the longer one writes the type and
    // GUID it is given.
    ASSERT_TRUE(Dtm().AddRegistroBase(1, empleado));
    ASSERT_TRUE(Dtm().AddRegistroBase(1, 3, empleado, u"6f1c2a9e-3b47-4d85-9e21-7c0a5d3b8f14"_s));
    // The same row again breaks the key: reported by the result only.
    EXPECT_FALSE(Dtm().AddRegistroBase(1, empleado));

    QSqlQuery filas(Servidores().Db());
    // The employee code is a double, so it is printed in fixed notation without decimals, for
    // example 900001.
    ASSERT_TRUE(
        filas.exec(u"SELECT COD_DOCU, NUM_DOCU, ACT_USUA, ACT_HORA, ACT_ESTA, EST_DOCU, ADJ_GUID, DAT_VERI, "
                   u"IND_VERM FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = %1 ORDER BY COD_DOCU"_s.arg(
                       empleado, 0, 'f', 0)));
    const QStringList esperadas{
        u"0|0|MGOMEZ|2024-03-05 14:07:09|A|V||N|N"_s,
        u"3|0|MGOMEZ|2024-03-05 14:07:09|A|V|6f1c2a9e-3b47-4d85-9e21-7c0a5d3b8f14|N|N"_s};
    QStringList leidas;
    while (filas.next()) {
        QStringList columnas;
        // The time is cut to 19 characters, which keeps "2024-03-05 14:07:09" and drops any
        // fraction. A length of -1 leaves the other columns whole.
        for (int i = 0; i < 9; ++i)
            columnas.append(filas.value(i).toString().trimmed().left(i == 3 ? 19 : -1));
        leidas.append(columnas.join(u'|'));
    }
    EXPECT_EQ(leidas, esperadas);
    EXPECT_EQ(Dtm().GetRegistroBaseDocumento(1, 3, empleado), u"6f1c2a9e-3b47-4d85-9e21-7c0a5d3b8f14");

    // The GUID of another table's row, and only that employee's row.
    const double otro = Servidores().NuevoEmpleado(1);
    // Both employees get a contract; the second is the control that must stay untouched by the
    // update.
    for (const double id : {empleado, otro})
        Servidores().Ejecutar(
            u"INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NUM_CONT, IND_ACTI, ACT_USUA, ACT_HORA, "
            u"ACT_ESTA) VALUES (1, ?, 1, 'A', 'ADMIN', '2024-01-15 08:00:00.000', 'A')"_s,
            {id});
    ASSERT_TRUE(Dtm().UpdateStatusGuidOnTable(1, u"COD_EMPL"_s, u"NM_CONTR"_s, empleado, u"guid-nuevo"_s));
    EXPECT_EQ(
        Servidores().Valor(u"SELECT ADJ_GUID || '|' || TRIM(ACT_USUA) || '|' || SUBSTR(ACT_HORA, 1, 19) "
                           u"FROM NM_CONTR WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s,
                           {empleado}),
        u"guid-nuevo|MGOMEZ|2024-03-05 14:07:09"_s);
    EXPECT_TRUE(Servidores()
                    .Valor(u"SELECT ADJ_GUID FROM NM_CONTR WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s, {otro})
                    .isNull());
}

TEST_F(DtmFerroxTest, DefinitionsComeIndexedFromOneAndErrorsAsStatus)
{
    Variant datos;
    // Starts with old text to show that a successful call clears it.
    QString error = u"previo"_s;
    EXPECT_EQ(Dtm().GetParametersFromDB(Variant::Array({u"GetParametersFromDB"_s}), datos, error), 0);
    EXPECT_EQ(error, u"");
    ASSERT_EQ(datos.ArrayCount(), 2);
    EXPECT_EQ(datos[0], Variant(0));
    // Position 0 is left empty so that definitions can be addressed from 1; a high bound of 2
    // therefore means two of them.
    ASSERT_EQ(datos[1].ArrayHighBound(), 2); // two definitions, at 1 and 2
    EXPECT_TRUE(datos[1][0].IsEmpty());
    EXPECT_TRUE(datos[1][1].ToString().contains(u"\"Gestion_Humana\""_s));
    EXPECT_TRUE(datos[1][2].ToString().contains(u"\"Seleccion\""_s));

    // The third company has none.
    Variant empresa3 = Variant::Array({3});
    // The company is changed on the server connection itself, and the next request for definitions
    // follows it.
    FSesion.Conexion.GetAppServer().Call(u"AsignaEmpresa"_s, {&empresa3});
    Dtm().GetParametersFromDB(Variant(), datos, error);
    EXPECT_EQ(datos, Variant::Array({1, Variant::Array({Variant(), u""_s})}));

    // Without a server: reported, not raised.
    Dtm().SetRemoteServer(nullptr);
    // The return value is 0 on failure too, so the caller must look at the status in datos[0] or
    // at the error text.
    EXPECT_EQ(Dtm().GetParametersFromDB(Variant(), datos, error), 0);
    EXPECT_TRUE(error.startsWith(u"Problemas generando Registro Base.."_s));
    // Being longer than the fixed prefix shows that the cause was appended to it.
    EXPECT_GT(error.size(), QStringLiteral("Problemas generando Registro Base..").size());
    EXPECT_EQ(datos, Variant::Array({1, error}));
}

TEST_F(DtmFerroxTest, EmptySelectionIsTheSameForEveryCompany)
{
    EXPECT_TRUE(Dtm().SetSQLInfoEmptyDataSet(0));
    const QString paraCero = Dtm().SClntDtStGnInfoEmpty().CommandText();
    // The result differs from the first call while the statement stays the same, so false does not
    // mean the selection is unusable.
    EXPECT_FALSE(Dtm().SetSQLInfoEmptyDataSet(2));
    EXPECT_EQ(Dtm().SClntDtStGnInfoEmpty().CommandText(), paraCero);
    EXPECT_EQ(Dtm().SClntDtStGnInfoEmpty().SQL().Lines(),
              QStringList{u"Select  cod_empr, cod_empl from  bi_emple where 1 = 0 "_s});
    Dtm().SClntDtStGnInfoEmpty().Open();
    // The condition 1 = 0 matches no row, yet the dataset still opens with both columns.
    EXPECT_EQ(Dtm().SClntDtStGnInfoEmpty().FieldNames().join(u',').toLower(), u"cod_empr,cod_empl");
    EXPECT_TRUE(Dtm().SClntDtStGnInfoEmpty().IsEmpty());
}

TEST_F(DtmFerroxTest, AConflictOnTheEmployeeDocumentsIsCancelledAndRaised)
{
    const double empleado = Servidores().NuevoEmpleado(1);
    ASSERT_TRUE(Dtm().AddRegistroBase(1, empleado));
    SClientDataSet &empdo = Dtm().SClntDtSBiEmpdo();
    empdo.Open();
    // The dataset opens empty although the row exists, so the clash cannot be noticed locally and
    // comes to light only when the server gets the insert.
    EXPECT_TRUE(empdo.IsEmpty());
    empdo.Append();
    empdo.FieldByName(u"cod_empr"_s).SetAsInteger(1);
    empdo.FieldByName(u"cod_empl"_s).SetAsFloat(empleado);
    empdo.FieldByName(u"cod_docu"_s).SetAsInteger(0);
    empdo.FieldByName(u"num_docu"_s).SetAsString(u"0"_s);
    empdo.FieldByName(u"act_usua"_s).SetAsString(u"ADMIN"_s);
    empdo.FieldByName(u"act_hora"_s).SetAsDateTime(Ahora());
    empdo.FieldByName(u"act_esta"_s).SetAsString(u"A"_s);
    empdo.FieldByName(u"EST_DOCU"_s).SetAsString(u"V"_s);
    try {
        empdo.Post();
        FAIL() << "a duplicate row was accepted";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(u"SClntDtSBiEmpdo: "_s)) << e.Message().toStdString();
        // The prefix "SClntDtSBiEmpdo: " is 17 characters long, so anything beyond that is the
        // reason for the refusal.
        EXPECT_GT(e.Message().size(), 17);
    }
    // The rejected row must not stay as a pending change, or it would be sent again with the next
    // one.
    EXPECT_EQ(empdo.ChangeCount(), 0);
    EXPECT_TRUE(FSesion.Ui.History().isEmpty()); // nobody was asked
}
