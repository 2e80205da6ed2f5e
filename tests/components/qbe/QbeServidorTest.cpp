// The button against the reference application server on the demo data: the dialog composes a
// condition, the server runs it, the rows are the database's.
#include "components/controls/UKNavegador.h"
#include "components/controls/UZelnorDBgrid.h"
#include "components/qbe/KDBQBE.h"
#include "components/qbe/RejillaQbe.h"
#include "components/qbe/UGNDLG.h"
#include "core/Errors.h"
#include "data/dataset/SDataSource.h"
#include "tests/framework/Screenshot.h"
#include "tests/importer/FerroxServidores.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

// Fixture on top of a live server session: FSesion brings the connection and the scripted UI,
// FServidores a direct way into the database to work out the expected rows. Each test starts with
// the dataset open but empty, through the condition 1=0, so rows seen later come from the run
// under test.
class QbeServidorTest : public test::FerroxServidoresTest {
protected:
    void SetUp() override
    {
        test::FerroxServidoresTest::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so it is checked here
        // before the session is used.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(FRaiz.isValid());
        // Kept for TearDown, as the variable is shared by the whole process.
        FAnterior = qgetenv("ZELNOR_HOME");
        qputenv("ZELNOR_HOME", FRaiz.path().toUtf8());
        FDs.SetName(u"SClntDtSBiEmple"_s);
        FDs.SetRemoteServer(&FSesion.Conexion);
        FDs.SetProviderName(u"DtsPTemporal"_s);
        FDs.SetCommandText(u"SELECT COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL FROM BI_EMPLE"_s);
        FFuente.SetDataSet(&FDs);
        FQbe.SetDataset(&FDs);
        FQbe.SetPermiteFiltro(true);
        FQbe.FCodEmpr = u"1"_s;
        FQbe.Inicializar(false);
        FQbe.Kquery(u" And  1=0"_s);
    }
    void TearDown() override { qputenv("ZELNOR_HOME", FAnterior); }

    // Answers the dialog with a script that runs while it is shown, then accepts.
    void Dialogo(std::function<void(TKQBE &)> guion)
    {
        // The script is captured by value because it runs later, when the button is clicked and
        // this function has returned. Locals that a script itself captures by reference must still
        // exist at that click.
        FSesion.Ui.AnswerModal([guion](QObject *ventana) {
            auto *dialogo = qobject_cast<TKQBE *>(ventana);
            EXPECT_NE(dialogo, nullptr);
            if (!dialogo)
                return ModalResult::Cancel;
            dialogo->show();
            guion(*dialogo);
            QTest::mouseClick(dialogo->SpdBttnAceptar, Qt::LeftButton);
            const bool aceptado = dialogo->result() == QDialog::Accepted;
            dialogo->hide();
            return aceptado ? ModalResult::Ok : ModalResult::Cancel;
        });
    }
    QStringList Nombres()
    {
        QStringList nombres;
        // Walking the rows moves the current record to the end, so a test that cares about the
        // position must set it again afterwards.
        for (FDs.First(); !FDs.Eof(); FDs.Next())
            nombres.append(FDs.FieldByName(u"NOM_EMPL"_s).AsString().trimmed());
        // Sorted here and in NombresDb, so that the two lists compare equal whatever order the
        // rows arrive in.
        nombres.sort();
        return nombres;
    }
    QStringList NombresDb(const QString &sql)
    {
        QStringList nombres;
        // Asks the database itself, past the server and the button, so the expected names do not
        // depend on the code being tested.
        QSqlQuery consulta(FServidores->Db());
        EXPECT_TRUE(consulta.exec(sql));
        while (consulta.next())
            nombres.append(consulta.value(0).toString().trimmed());
        nombres.sort();
        return nombres;
    }

    QTemporaryDir FRaiz;
    QByteArray FAnterior;
    QWidget FVentana;
    SClientDataSet FDs{nullptr, &FSesion.Ui};
    SDataSource FFuente;
    TKSDBQbe FQbe{&FVentana, FSesion.Ui};
};

TEST_F(QbeServidorTest, AConditionComposedInTheDialogBringsTheMatchingEmployees)
{
    ASSERT_TRUE(FDs.Active());
    EXPECT_EQ(FDs.RecordCount(), 0);
    // The prefix is taken from the data so that at least one row matches. For a name starting with
    // MAR the test types mar% and expects what LIKE 'MAR%' finds, which also shows that letter
    // case is ignored.
    const QString prefijo = FServidores
                                ->Valor(u"SELECT substr(NOM_EMPL, 1, 3) FROM BI_EMPLE WHERE COD_EMPR = 1 "
                                        u"ORDER BY COD_EMPL LIMIT 1"_s)
                                .toString();
    ASSERT_FALSE(prefijo.isEmpty());
    Dialogo([&](TKQBE &d) {
        // Row 1 is NOM_EMPL because COD_EMPR is not offered and COD_EMPL takes row 0. A failed
        // ASSERT leaves just this script; Dialogo still presses accept.
        ASSERT_EQ(d.StringGrid1->Texto(1, 3), u"NOM_EMPL"_s);
        d.StringGrid1->SetTexto(1, 1, prefijo.toLower() + u'%');
    });
    QTest::mouseClick(&FQbe, Qt::LeftButton);
    ASSERT_TRUE(FDs.Active());
    // The arg call fills %1, and the % after it stays in the text as the LIKE wildcard.
    const QStringList esperados =
        NombresDb(u"SELECT NOM_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 AND UPPER(NOM_EMPL) LIKE '%1%'"_s.arg(
            prefijo.toUpper()));
    // Without this, two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(esperados.isEmpty());
    EXPECT_EQ(Nombres(), esperados);

    // The indicator of the filters tab restricts by the contracts.
    Dialogo([](TKQBE &d) {
        // Clears the prefix typed in the first run, so that the contract indicator alone restricts
        // the rows.
        d.StringGrid1->SetTexto(1, 1, QString());
        d.CBIndActi[0]->setChecked(true);
    });
    FQbe.Click();
    EXPECT_EQ(Nombres(),
              NombresDb(u"SELECT E.NOM_EMPL FROM BI_EMPLE E WHERE E.COD_EMPR = 1 AND E.COD_EMPL IN "
                        u"(SELECT C.COD_EMPL FROM NM_CONTR C WHERE C.COD_EMPR = 1 AND C.IND_ACTI = 'A')"_s));
    EXPECT_GT(FDs.RecordCount(), 0);
    EXPECT_TRUE(FSesion.Ui.AllAnswered());

    // The grid with its row colours over those employees, under its navigator.
    QWidget ventana;
    ventana.setObjectName(u"FrmEmpleados"_s);
    ventana.resize(560, 300);
    auto *columnas = new QVBoxLayout(&ventana);
    // The window owns the navigator and the grid. Being local, it is destroyed with them before
    // the data source and dataset of the fixture.
    auto *navegador = new TKNavegador(&ventana, FSesion.Ui);
    navegador->SetDataSource(&FFuente);
    auto *grid = new TZelnorDBgrid(&ventana);
    grid->setObjectName(u"ZelnorDBgrid1"_s);
    grid->SetDataSource(&FFuente);
    grid->SetColorColumna(0, QColor(233, 233, 233));
    grid->setColumnWidth(0, 80);
    grid->setColumnWidth(2, 160);
    grid->setColumnWidth(3, 180);
    columnas->addWidget(navegador);
    columnas->addWidget(grid);
    // Nombres left the dataset past its last row; this puts the current record back inside the
    // grid for the picture.
    FDs.SetRecNo(3);
    test::Screenshot(ventana, u"grid-empleados.png"_s);
}

TEST_F(QbeServidorTest, AConditionTheServerRefusesIsShownWithTheStatementAndLosesNothing)
{
    FQbe.Kquery(QString());
    const int filas = FDs.RecordCount();
    ASSERT_GT(filas, 0);
    FDs.SetRecNo(5);
    // The text inside EXPR goes into the statement as written, without the column of its row:
    // EXPR(NO_EXISTE > 1) becomes and (NO_EXISTE > 1). That is how a column the table lacks
    // reaches the server.
    Dialogo([](TKQBE &d) { d.StringGrid1->SetTexto(0, 1, u"EXPR(NO_EXISTE > 1)"_s); });
    try {
        FQbe.Click();
        FAIL() << "the server ran a condition on a column that does not exist";
    } catch (const Exception &error) {
        // Checks just the end of the message, because the words before the label are the server's
        // own.
        EXPECT_TRUE(
            error.Message().contains(u"\rCriterio de Busqueda :\rSELECT COD_EMPR, COD_EMPL, NOM_EMPL, "
                                     u"APE_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 and (NO_EXISTE > 1)"_s))
            << error.Message().toStdString();
    }
    // After the refusal the earlier statement is open again, with the same number of rows and the
    // same current record.
    EXPECT_TRUE(FDs.Active());
    EXPECT_EQ(FDs.RecordCount(), filas);
    EXPECT_EQ(FDs.RecNo(), 5);
}

} // namespace
} // namespace kferrox
