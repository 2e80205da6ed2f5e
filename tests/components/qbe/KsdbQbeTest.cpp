/*
 * Runs the query-by-example button against an in-memory provider and a scripted dialog, and
 * compares the statement the provider receives with the expected text. The fixture gives the
 * dataset a base text and has the button take it over through Inicializar; a test then calls
 * Kquery or KqueryJoin, or clicks, and reads the last opened statement back. The provider's list
 * of opens and the FRechazar flag are shared by the fixture and the test bodies, so the counts
 * depend on the order of the runs, and a refusal must be switched on before the run it should hit.
 */
#include "components/qbe/KDBQBE.h"
#include "components/qbe/RejillaQbe.h"
#include "components/qbe/UGNDLG.h"
#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "tests/components/qbe/QbePrint.h"
#include "tests/data/dataset/FakeProvider.h"
#include "tests/support/ScriptedUi.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

class KsdbQbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto &tabla = FServer.Tables[u"DtsPTemporal"_s];
        tabla.Fields = {{u"COD_EMPR"_s, TFieldType::ftSmallint},
                        {u"COD_EMPL"_s, TFieldType::ftFloat},
                        {u"COD_DOCU"_s, TFieldType::ftSmallint}};
        // Four rows, COD_EMPL 101 to 104 and COD_DOCU 1 to 4. The tests move to record 2 or 3 and
        // later look for that same number, so there must be at least that many.
        for (int i = 1; i <= 4; ++i)
            tabla.Rows.append({Variant(5), Variant(double(100 + i)), Variant(i)});
        // The server refuses what it cannot run.
        FServer.FailTransport = [this] {
            // The flag is read at each request, so a test can start and stop the refusals without
            // replacing the hook.
            if (FRechazar)
                throw EDatabaseError(u"no such column: XYZ"_s);
        };
        FDs.SetName(u"SClntDtSBiEmpdo"_s);
        FDs.SetRemoteServer(&FServer);
        FDs.SetProviderName(u"DtsPTemporal"_s);
        FDs.SetCommandText(u"SELECT * FROM BI_EMPDO D"_s);
        FQbe.SetDataset(&FDs);
        FQbe.FCodEmpr = u"5"_s;
        // Comes after SetCommandText, because the base text is taken from the dataset at this
        // moment. FCodEmpr, by contrast, may change between runs.
        FQbe.Inicializar(false);
    }
    QString Enviado() const
    {
        return FServer.Opens.isEmpty() ? QString() : FServer.Opens.last().CommandText.trimmed();
    }

    // The order of these members matters: the dataset and the button hold addresses of the server,
    // the scripted UI and the window, so they are declared last and destroyed first. The button
    // also leaves its parent window before the window would delete its children.
    test::FakeProvider FServer;
    bool FRechazar = false;
    test::ScriptedUi FUi;
    QWidget FVentana;
    SClientDataSet FDs{nullptr, &FUi};
    TKSDBQbe FQbe{&FVentana, FUi};
};

TEST_F(KsdbQbeTest, LooksLikeTheSuitesButton)
{
    EXPECT_EQ(FQbe.size(), QSize(28, 28));
    EXPECT_TRUE(FQbe.autoRaise());
    EXPECT_EQ(FQbe.toolTip(), u"Query By Example"_s);
    EXPECT_FALSE(FQbe.icon().isNull());
}

TEST_F(KsdbQbeTest, EveryRunStartsFromTheBaseText)
{
    int parametros = 0;
    QString textoAlPreparar;
    FQbe.OnSetupParametros = [&] {
        ++parametros;
        // Seen from inside the callback, the text already has the COD_EMPR condition but not yet
        // the one passed to Kquery. Parameters are therefore set up between those two steps.
        textoAlPreparar = FDs.CommandText().trimmed();
    };
    FQbe.Kquery(u" And  1=0"_s);
    EXPECT_EQ(Enviado(), u"SELECT * FROM BI_EMPDO D WHERE D.COD_EMPR = 5 And  1=0"_s);
    EXPECT_EQ(textoAlPreparar, u"SELECT * FROM BI_EMPDO D WHERE D.COD_EMPR = 5"_s);
    // The second condition replaces the first: no 1=0 is left over, since the run starts again
    // from the base text.
    FQbe.Kquery(u" and (D.COD_DOCU=3)"_s);
    EXPECT_EQ(Enviado(), u"SELECT * FROM BI_EMPDO D WHERE D.COD_EMPR = 5 and (D.COD_DOCU=3)"_s);
    EXPECT_EQ(FDs.CommandText().trimmed(), Enviado());
    EXPECT_EQ(parametros, 2);
    EXPECT_TRUE(FDs.Active());

    // A new base text is taken only by Inicializar.
    FQbe.FCodEmpr = u"0"_s;
    // With FCodEmpr at 0 the COD_EMPR condition is left out altogether, and no new Inicializar is
    // needed for that.
    FQbe.Kquery(QString());
    EXPECT_EQ(Enviado(), u"SELECT * FROM BI_EMPDO D"_s);
    FDs.SetCommandText(u"SELECT * FROM BI_EMPLE WHERE COD_EMPL > 0"_s);
    // The new base text has its own WHERE, so the COD_EMPR condition must join it with AND. It has
    // no table alias either, so the column is written without a prefix.
    FQbe.SetTag(1);
    FQbe.FCodEmpr = u"2"_s;
    FQbe.Inicializar(false);
    FQbe.Kquery(u" AND 1=0"_s);
    EXPECT_EQ(Enviado(), u"SELECT * FROM BI_EMPLE WHERE COD_EMPL > 0 AND COD_EMPR = 2 AND 1=0"_s);
}

TEST_F(KsdbQbeTest, ARefusedConditionNamesTheStatementAndKeepsTheRows)
{
    // A successful run first, so that the dataset has a text and rows to go back to when the next
    // one is refused.
    FQbe.Kquery(QString());
    FDs.SetRecNo(3);
    FRechazar = true;
    // The database error has its own handler ahead of the general one, since handlers are tried in
    // order and the general one would hide which class was raised.
    try {
        FQbe.Kquery(u" and (D.XYZ=1)"_s);
        FAIL() << "the refusal was not raised";
    } catch (const EDatabaseError &) {
        FAIL() << "raised as a database error, not as the general error";
    } catch (const Exception &error) {
        // The server's own words come first, then the label and the whole statement, separated by
        // carriage returns. The same text stays readable in FMensajeError.
        EXPECT_EQ(error.Message(), u"no such column: XYZ\rCriterio de Busqueda :\r"
                                   u"SELECT * FROM BI_EMPDO D WHERE D.COD_EMPR = 5 and (D.XYZ=1)"_s);
        EXPECT_EQ(FQbe.FMensajeError(), error.Message());
    }
    // The dataset shows what it showed: its text, its rows, its record. (The reopen itself is
    // refused here too, since this server refuses everything.)
    FRechazar = false;
    EXPECT_EQ(FDs.CommandText().trimmed(), u"SELECT * FROM BI_EMPDO D WHERE D.COD_EMPR = 5"_s);
    FQbe.Kquery(QString());
    FDs.SetRecNo(2);
    FServer.FailTransport = [this] {
        // Here the flag means that one refusal has already happened. Two statements are recorded
        // by now, so the next request is refused and sets the flag, and the reopen that follows
        // gets through.
        if (FServer.Opens.size() == 2 && !FRechazar) {
            FRechazar = true;
            throw EDatabaseError(u"refused"_s);
        }
    };
    const qsizetype antes = FServer.Opens.size();
    EXPECT_THROW(FQbe.Kquery(u" and (D.XYZ=1)"_s), Exception);
    EXPECT_TRUE(FDs.Active());
    EXPECT_EQ(FDs.RecordCount(), 4);
    EXPECT_EQ(FDs.RecNo(), 2);
    EXPECT_EQ(FDs.CommandText().trimmed(), u"SELECT * FROM BI_EMPDO D WHERE D.COD_EMPR = 5"_s);
    EXPECT_EQ(FServer.Opens.size(), antes + 1); // the refused statement is not recorded; the reopen is
}

TEST_F(KsdbQbeTest, OtherErrorsPassUnchanged)
{
    FServer.FailTransport = [] { throw EInOutError(u"cannot reach 127.0.0.1:8710"_s); };
    EXPECT_THROW(FQbe.Kquery(QString()), EInOutError);
    EXPECT_FALSE(FDs.Active());
    // No run had succeeded before, so the text goes back to the base text, without even the
    // COD_EMPR condition.
    EXPECT_EQ(FDs.CommandText().trimmed(), u"SELECT * FROM BI_EMPDO D"_s);
}

TEST_F(KsdbQbeTest, JoinedRunFiltersByContract)
{
    FQbe.Kquery(u" And  1=0"_s);
    FQbe.ArmarCampos();
    // The contract filter becomes an IN over a sub-select on NM_CONTR, so a row of D with several
    // matching contracts still comes back once. The condition passed to KqueryJoin stays outside
    // the sub-select.
    FQbe.Filtros().FBoFiltroAdicionalContr = true;
    FQbe.Filtros().Contrato[0] = u"ingeniero"_s;
    FQbe.KqueryJoin(u" and (D.COD_DOCU=3)"_s);
    EXPECT_EQ(Enviado(),
              u"SELECT D.* FROM BI_EMPDO D WHERE D.COD_EMPR = 5 AND D.COD_EMPL IN (SELECT DISTINCT "
              u"D.COD_EMPL FROM BI_EMPDO D, NM_CONTR WHERE D.COD_EMPR = 5 AND D.COD_EMPR = "
              u"NM_CONTR.COD_EMPR AND D.COD_EMPL = NM_CONTR.COD_EMPL AND "
              u"(UPPER(NM_CONTR.COD_CARG) LIKE UPPER('ingeniero')))  and (D.COD_DOCU=3)"_s);
}

TEST_F(KsdbQbeTest, AClickRunsTheDialogsConditionsAndACancelKeepsTheDataset)
{
    QTemporaryDir raiz;
    // The environment belongs to the whole process, so the former value is kept here and put back
    // at the end of the test.
    const QByteArray anterior = qgetenv("ZELNOR_HOME");
    qputenv("ZELNOR_HOME", raiz.path().toUtf8());
    FQbe.Kquery(u" And  1=0"_s);
    int clics = 0;
    FQbe.OnClick = [&] { ++clics; };

    // The answer has to be queued before the click, because the dialog opens and closes inside it.
    // The script reports Ok if the accept button really accepted the dialog, so a dialog that
    // declined would count as cancelled.
    FUi.AnswerModal([](QObject *ventana) {
        auto *dialogo = qobject_cast<TKQBE *>(ventana);
        EXPECT_NE(dialogo, nullptr);
        if (!dialogo)
            return ModalResult::Cancel;
        // COD_EMPR is not offered; the alias qualifies the columns.
        EXPECT_EQ(dialogo->StringGrid1->rowCount(), 2);
        // Of the three fields COD_EMPR is dropped, which leaves COD_EMPL in row 0 and COD_DOCU in
        // row 1. Column 3 has the qualified name and column 1 takes the value.
        EXPECT_EQ(dialogo->StringGrid1->Texto(1, 3), u"D.COD_DOCU"_s);
        dialogo->StringGrid1->SetTexto(1, 1, u"3"_s);
        dialogo->show();
        QTest::mouseClick(dialogo->SpdBttnAceptar, Qt::LeftButton);
        return dialogo->result() == QDialog::Accepted ? ModalResult::Ok : ModalResult::Cancel;
    });
    QTest::mouseClick(&FQbe, Qt::LeftButton);
    EXPECT_EQ(Enviado(), u"SELECT * FROM BI_EMPDO D WHERE D.COD_EMPR = 5 and (D.COD_DOCU=3)"_s);
    EXPECT_EQ(FQbe.Campos().at(1).lStValoCampo, u"3"_s);

    FDs.SetRecNo(2);
    const qsizetype abiertos = FServer.Opens.size();
    FUi.AnswerModal([](QObject *) { return ModalResult::Cancel; });
    FQbe.Click();
    // A cancelled dialog opens nothing and leaves the record where it was, yet OnClick still runs,
    // which is why the count below is 2.
    EXPECT_EQ(FServer.Opens.size(), abiertos);
    EXPECT_TRUE(FDs.Active());
    EXPECT_EQ(FDs.RecNo(), 2);
    EXPECT_EQ(clics, 2);
    EXPECT_TRUE(FUi.AllAnswered());
    qputenv("ZELNOR_HOME", anterior);
}

} // namespace
} // namespace kferrox
