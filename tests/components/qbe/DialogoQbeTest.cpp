#include "components/controls/KsCmCod.h"
#include "components/controls/KsFecha.h"
#include "components/controls/UDateInfo.h"
#include "components/qbe/RejillaQbe.h"
#include "components/qbe/UGNDLG.h"
#include "core/TDateTime.h"
#include "tests/components/qbe/QbePrint.h"
#include "tests/framework/Screenshot.h"
#include "tests/support/ScriptedUi.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

// Holds the state that outlives a single dialog, so a test can close it and open another one on
// the same data.
class DialogoQbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRaiz.isValid());
        FAnterior = qgetenv("ZELNOR_HOME");
        qputenv("ZELNOR_HOME", FRaiz.path().toUtf8());
        // The expected dates are day first, so the format is set here and not taken from the
        // machine's settings.
        FormatSettings().ShortDateFormat = u"dd/mm/yyyy"_s;
        // One row for each type letter, in the order the tests count them: 0 number, 1 text, 2
        // date, 3 memo. The last member is the remembered expression, empty at the start.
        FCampos = {{u"COD_EMPL"_s, u"Empleado"_s, u"I"_s, {}},
                   {u"NOM_EMPL"_s, u"Nombres"_s, u"S"_s, {}},
                   {u"FEC_INGR"_s, u"Fecha de ingreso"_s, u"D"_s, {}},
                   {u"OBS_EMPL"_s, u"Observaciones"_s, u"M"_s, {}}};
    }
    void TearDown() override { qputenv("ZELNOR_HOME", FAnterior); }

    // Runs the dialog once; the script drives it while it is shown.
    bool Correr(const std::function<void(TKQBE &)> &guion, bool conWhere = false, bool restringido = false)
    {
        // Queued before the dialog exists; the function runs later, inside the call at the end of
        // Correr.
        FUi.AnswerModal([&](QObject *ventana) {
            auto *dialogo = qobject_cast<TKQBE *>(ventana);
            EXPECT_NE(dialogo, nullptr);
            // A failed expectation does not stop the function, so a window of another class is
            // answered with Cancel before the pointer is used.
            if (!dialogo)
                return ModalResult::Cancel;
            dialogo->show();
            guion(*dialogo);
            // Both parts are needed. A dialog that is still visible was not closed by the script,
            // for example after a refused acceptance, and counts as cancelled.
            const bool aceptado = !dialogo->isVisible() && dialogo->result() == QDialog::Accepted;
            dialogo->hide();
            return aceptado ? ModalResult::Ok : ModalResult::Cancel;
        });
        TKQBE dialogo(&FVentana, FUi);
        // FCola, FCampos and FFiltros are filled by the call. The name T becomes the prefix T. in
        // the composed conditions.
        return dialogo.FboGn_LlamarQBE(false, FNmContr, u"dd/mm/yyyy"_s, false, restringido, FCola, conWhere,
                                       int(FCampos.size()), FCampos, 255, FFiltros, u"T"_s, FPermiteFiltro);
    }
    // Types through the cell's editor, so the keys take the same way as a user's. Selecting
    // everything first makes the text replace what the cell holds, such as the date placeholder.
    static void Escribir(TKQBE &d, int fila, const QString &texto)
    {
        d.StringGrid1->setCurrentCell(fila, 1);
        QLineEdit *editor = d.StringGrid1->Editor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, texto);
    }
    // The parent window is a plain QWidget, and the folder takes the name of its class.
    QString Carpeta() const { return QDir(FRaiz.path()).filePath(u"Consultas/QWidget"_s); }

    QTemporaryDir FRaiz;
    QByteArray FAnterior;
    test::ScriptedUi FUi;
    QWidget FVentana;
    QList<TArCampos> FCampos;
    TFiltrosQbe FFiltros;
    QString FCola;
    bool FNmContr = false;
    bool FPermiteFiltro = false;
};

TEST_F(DialogoQbeTest, ComposesTheTypedConditionsAndTheOrdering)
{
    ASSERT_TRUE(Correr([](TKQBE &d) {
        // Column 1 of the grid holds the expression and column 3 the field name.
        EXPECT_EQ(d.StringGrid1->Texto(2, 1), u"dd/mm/yyyy"_s); // the date placeholder
        EXPECT_EQ(d.StringGrid1->Texto(1, 3), u"NOM_EMPL"_s);
        Escribir(d, 0, u"3"_s);
        Escribir(d, 1, u"juan"_s);
        // The ordering button works on the current row and takes the direction from the radio
        // buttons, so both are set before each click.
        d.StringGrid1->setCurrentCell(0, 1);
        d.RdDesc->click();
        QTest::mouseClick(d.SpdBtnCriterio, Qt::LeftButton);
        QTest::mouseClick(d.SpdBtnCriterio, Qt::LeftButton); // once only
        d.StringGrid1->setCurrentCell(1, 1);
        d.RdAsc->click();
        QTest::mouseClick(d.SpdBtnCriterio, Qt::LeftButton);
        EXPECT_EQ(d.ListBoxO->count(), 2);
        EXPECT_FALSE(d.PageControl1->isTabVisible(1)); // no filters permitted
        test::Screenshot(d, u"qbe-general.png"_s);
        QTest::mouseClick(d.SpdBttnAceptar, Qt::LeftButton);
    }));
    // The date row still holds the placeholder and the memo row is empty, so neither gives a
    // condition.
    EXPECT_EQ(FCola, u" and (T.COD_EMPL=3) and (UPPER(T.NOM_EMPL) like UPPER('juan')) order by T.COD_EMPL "
                     u"DESC,T.NOM_EMPL ASC"_s);
    EXPECT_EQ(FCampos.at(0).lStValoCampo, u"3"_s);
    // The placeholder is remembered like any other text, though it added nothing to the tail.
    EXPECT_EQ(FCampos.at(2).lStValoCampo, u"dd/mm/yyyy"_s);

    // The expressions come back in the next run; with the WHERE flag the first one opens it.
    FCola.clear();
    // FCampos was not reset, so the dialog shows the texts of the first run. The last two
    // arguments of Correr are the WHERE flag, set here, and the restriction, left off.
    ASSERT_TRUE(Correr(
        [](TKQBE &d) {
            EXPECT_EQ(d.StringGrid1->Texto(1, 1), u"juan"_s);
            EXPECT_EQ(d.ListBoxO->count(), 0);        // the ordering starts empty
            QTest::keyClick(d.Edit1, Qt::Key_Return); // Enter accepts
        },
        true));
    EXPECT_EQ(FCola, u" where  (T.COD_EMPL=3) and (UPPER(T.NOM_EMPL) like UPPER('juan'))"_s);
    EXPECT_TRUE(FUi.AllAnswered());
}

TEST_F(DialogoQbeTest, AsksBeforeShowingEveryRecordAndRestrictsWhenTold)
{
    // The answers are used in this order: No for the first acceptance, Yes for the second.
    FUi.AnswerMessage(ModalResult::No);
    FUi.AnswerMessage(ModalResult::Yes);
    ASSERT_TRUE(Correr([](TKQBE &d) {
        QTest::mouseClick(d.SpdBttnAceptar, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible()); // No keeps the dialog open
        QTest::mouseClick(d.SpdBttnAceptar, Qt::LeftButton);
    }));
    // Accepted without a condition, so the tail is empty.
    EXPECT_EQ(FCola, QString());
    EXPECT_EQ(FUi.History().at(1).Text, u"Consulta Todos los Registros ?"_s);

    // Restricted: a grid whose only filled rows hold the placeholder is refused.
    FUi.AnswerMessage(ModalResult::Ok);
    // With the restriction on there is no question to confirm, just a message. The dialog stays
    // open after it, and the script has to cancel to get out.
    EXPECT_FALSE(Correr(
        [](TKQBE &d) {
            QTest::mouseClick(d.SpdBttnAceptar, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            QTest::mouseClick(d.SpdBttnCancelar, Qt::LeftButton);
        },
        false, true));
    EXPECT_EQ(FUi.History().last().Text, u"Query Restringido a Filtrar Siempre"_s);
    EXPECT_TRUE(FUi.AllAnswered());
}

TEST_F(DialogoQbeTest, OperatorsFieldSearchAndDates)
{
    ASSERT_TRUE(Correr([&](TKQBE &d) {
        EXPECT_EQ(d.KsCmbCodigo1->count(), 14);
        // The operator text keeps a gap between its words for the first value.
        EXPECT_EQ(d.KsCmbCodigo1->Codigos().at(9), u"between    and"_s);
        // The search looks at the captions and ignores case: NOMB fits "Nombres" but not the field
        // name NOM_EMPL. It also moves to the expression column, so an operator chosen next goes
        // into the row that was found.
        QTest::keyClicks(d.Edit1, u"NOMB"_s);
        EXPECT_EQ(d.StringGrid1->currentRow(), 1);
        EXPECT_EQ(d.StringGrid1->currentColumn(), 1);
        d.KsCmbCodigo1->setCurrentIndex(0);
        // Setting the index from code does not send activated, which Qt reserves for a choice by
        // the user, so the signal is sent by hand.
        emit d.KsCmbCodigo1->activated(0);
        EXPECT_EQ(d.StringGrid1->Texto(1, 1), u"="_s);
        d.PruebaToken1Click(12);
        // The token is added to the text already in the cell and does not replace it.
        EXPECT_EQ(d.StringGrid1->Texto(1, 1), u"=EXPR( )"_s);
        d.StringGrid1->SetTexto(1, 1, u"= 'ANA'"_s);

        // The date picker from the TIPO cell of a date row; then the format menu.
        FUi.AnswerModal([](QObject *ventana) {
            // Stands in for the user's choice in the date picker, which the double click below
            // opens.
            qobject_cast<TZelnorDate *>(ventana)->MnthClndrZelnor()->setSelectedDate(QDate(2024, 3, 5));
            return ModalResult::Ok;
        });
        d.StringGrid1DblClick(d.StringGrid1, 2, 2);
        // The bare placeholder is replaced by the date alone, in the day first format.
        EXPECT_EQ(d.StringGrid1->Texto(2, 1), u"05/03/2024"_s);
        // The argument is a menu caption, whose ampersand marks the shortcut key and is removed
        // from the format.
        d.SetupFechaQBEClick(u"yyyy/mm/&dd"_s);
        EXPECT_EQ(d.FormatoFechaQBE(), u"yyyy/mm/dd"_s);
        // With an operator in the cell the date does not replace the text: it is added after a
        // blank, in quotes and in the format just chosen.
        d.StringGrid1->SetTexto(2, 1, u">="_s);
        FUi.AnswerModal([](QObject *ventana) {
            qobject_cast<TZelnorDate *>(ventana)->MnthClndrZelnor()->setSelectedDate(QDate(2024, 1, 31));
            return ModalResult::Ok;
        });
        d.StringGrid1DblClick(d.StringGrid1, 2, 2);
        EXPECT_EQ(d.StringGrid1->Texto(2, 1), u">= '2024/01/31'"_s);

        // A double click on an expression appends the row's column.
        d.StringGrid1->SetTexto(3, 1, u"EXPR(LENGTH("_s);
        d.StringGrid1DblClick(d.StringGrid1, 3, 1);
        EXPECT_EQ(d.StringGrid1->Texto(3, 1), u"EXPR(LENGTH(OBS_EMPL"_s);
        // Completes the expression, so that its parentheses balance when the dialog is accepted.
        d.StringGrid1->SetTexto(3, 1, u"EXPR(LENGTH(OBS_EMPL) > 10)"_s);
        QTest::mouseClick(d.SpdBttnAceptar, Qt::LeftButton);
    }));
    // The EXPR text keeps its own form and gets no T. prefix, unlike the two conditions before it.
    EXPECT_EQ(FCola,
              u" and (T.NOM_EMPL = 'ANA') and (T.FEC_INGR >= '2024/01/31') and (LENGTH(OBS_EMPL) > 10)"_s);
}

TEST_F(DialogoQbeTest, KeepsADoubledQuoteAndADateWithAMonthName)
{
    QString fecha;
    ASSERT_TRUE(Correr([&](TKQBE &d) {
        Escribir(d, 1, u"= 'O''BRIEN'"_s);
        d.SetupFechaQBEClick(u"yyyy/mmm/dd"_s);
        FUi.AnswerModal([](QObject *ventana) {
            qobject_cast<TZelnorDate *>(ventana)->MnthClndrZelnor()->setSelectedDate(QDate(2024, 3, 5));
            return ModalResult::Ok;
        });
        d.StringGrid1DblClick(d.StringGrid1, 2, 2);
        fecha = d.StringGrid1->Texto(2, 1);
        QTest::mouseClick(d.SpdBttnAceptar, Qt::LeftButton);
    }));
    ASSERT_TRUE(fecha.startsWith(u"2024/"_s) && fecha.endsWith(u"/05"_s)) << fecha.toStdString();
    EXPECT_EQ(FCola, u" and (T.NOM_EMPL = 'O''BRIEN') and (T.FEC_INGR = '%1')"_s.arg(fecha));
}

TEST_F(DialogoQbeTest, OrderingListMovesSwitchesAndDeletes)
{
    // The list starts as COD_EMPL, NOM_EMPL, FEC_INGR, all ascending. The script ends with cancel,
    // hence the expected false.
    EXPECT_FALSE(Correr([](TKQBE &d) {
        for (int fila : {0, 1, 2}) {
            d.StringGrid1->setCurrentCell(fila, 1);
            d.SpdBtnCriterioClick();
        }
        d.ListBoxO->setCurrentRow(2);
        // FEC_INGR moves from position 2 to 1 and stays selected, so the radio button then
        // switches its direction and not that of the entry it passed.
        d.SpbArribaClick();
        d.RdDesc->click();
        EXPECT_EQ(d.ListBoxO->item(1)->text(), u"FEC_INGR - DESC"_s);
        d.SpbAbajoClick();
        d.SpbAbajoClick(); // already the last
        EXPECT_EQ(d.ListBoxO->item(2)->text(), u"FEC_INGR - DESC"_s);
        // Deleting the first entry moves the other two up without changing their order or
        // direction.
        d.ListBoxO->setCurrentRow(0);
        d.SpdBttnBorradoClick();
        QStringList items;
        for (int i = 0; i < d.ListBoxO->count(); ++i)
            items.append(d.ListBoxO->item(i)->text());
        EXPECT_EQ(items, (QStringList{u"NOM_EMPL - ASC"_s, u"FEC_INGR - DESC"_s}));
        d.SpdBttnCancelarClick();
    }));
}

TEST_F(DialogoQbeTest, SavedQueriesNewLoadMoveDeleteAndRename)
{
    // One file of the folder is broken: it is named in a message and the others are listed.
    QDir().mkpath(Carpeta());
    QFile rota(QDir(Carpeta()).filePath(u"Rota.kqb"_s));
    ASSERT_TRUE(rota.open(QIODevice::WriteOnly));
    rota.write("no es una consulta");
    rota.close();
    // Answers the message about the broken file, which appears as the dialog opens, before the
    // script does anything.
    FUi.AnswerMessage(ModalResult::Ok);
    FUi.AnswerMessage(ModalResult::Ok); // the refused rename
    EXPECT_FALSE(Correr([&](TKQBE &d) {
        EXPECT_TRUE(FUi.History().at(0).Text.contains(rota.fileName()));
        EXPECT_EQ(d.LstVwConsulta->count(), 0);
        d.StringGrid1->SetTexto(0, 1, u"> 100"_s);
        d.StringGrid1->setCurrentCell(0, 1);
        d.SpdBtnCriterioClick();
        // Saves the current grid and ordering under the next free name, so this is SQL001 with one
        // expression and one ordering entry.
        QTest::mouseClick(d.SpdBttnNueva, Qt::LeftButton);
        d.StringGrid1->SetTexto(1, 1, u"ana%"_s);
        // SQL002 holds both expressions, because the first row was not cleared in between.
        QTest::mouseClick(d.SpdBttnNueva, Qt::LeftButton);
        // Stops the script here if a query is missing, since the items are used by position below.
        ASSERT_EQ(d.LstVwConsulta->count(), 2);
        EXPECT_EQ(d.LstVwConsulta->item(1)->text(), u"SQL002"_s);

        // Clearing empties the expressions but puts the placeholder back into the date row.
        d.SpdBttnLimpiarClick();
        EXPECT_EQ(d.StringGrid1->Texto(0, 1), QString());
        EXPECT_EQ(d.StringGrid1->Texto(2, 1), u"dd/mm/yyyy"_s);
        // Emptied so that the single entry counted after loading must come from the file.
        d.ListBoxO->clear();
        d.LstVwConsulta->setCurrentRow(0);
        d.LstVwConsultaClick(d.LstVwConsulta->item(0));
        EXPECT_EQ(d.StringGrid1->Texto(0, 1), u"> 100"_s);
        // Loading replaces the whole grid: row 1 is empty because SQL001 was saved before that row
        // was filled.
        EXPECT_EQ(d.StringGrid1->Texto(1, 1), QString());
        EXPECT_EQ(d.ListBoxO->count(), 1);
        // With true the selection moves on to the next query and loads it, so SQL002 brings back
        // both texts. At the end of the list it stays where it is.
        d.SpdBttnAnteriorClick(true);
        EXPECT_EQ(d.StringGrid1->Texto(1, 1), u"ana%"_s);
        d.SpdBttnAnteriorClick(true); // already the last
        EXPECT_EQ(d.LstVwConsulta->currentRow(), 1);

        // A rename to a taken name is refused and the caption goes back.
        QListWidgetItem *segunda = d.LstVwConsulta->item(1);
        // Changing the caption from code starts the rename just as editing it in the list does.
        segunda->setText(u"SQL001"_s);
        EXPECT_EQ(segunda->text(), u"SQL002"_s);
        segunda->setText(u"Ana y otros"_s);
        EXPECT_TRUE(QFile::exists(QDir(Carpeta()).filePath(u"Ana y otros.kqb"_s)));

        d.LstVwConsulta->setCurrentRow(0);
        // Deletes the selected query, which is SQL001, and removes its file as well as its list
        // entry.
        d.SpdBttnBorraConsultaClick();
        EXPECT_EQ(d.LstVwConsulta->count(), 1);
        EXPECT_FALSE(QFile::exists(QDir(Carpeta()).filePath(u"SQL001.kqb"_s)));
        QTest::mouseClick(d.SpdBttnNueva, Qt::LeftButton);
        EXPECT_EQ(d.LstVwConsulta->item(1)->text(), u"SQL002"_s); // the count's name is free again
        d.SpdBttnCancelarClick();
    }));
    EXPECT_TRUE(FUi.AllAnswered());
}

TEST_F(DialogoQbeTest, FiltersTabGivesContractIndicatorAndPersonalChoices)
{
    // Without this permission the filters tab stays hidden, as the first dialog test checks.
    FPermiteFiltro = true;
    FFiltros.Personal[8] = u"kept"_s; // the dialog has no row for it
    ASSERT_TRUE(Correr([](TKQBE &d) {
        EXPECT_TRUE(d.PageControl1->isTabVisible(1));
        EXPECT_TRUE(d.PCFiltros->isTabVisible(0));
        // The check box switches its grid on, so it must be clicked before the user can fill in
        // values.
        EXPECT_FALSE(d.SGAdicContr->isEnabled());
        d.PageControl1->setCurrentIndex(1);
        d.CBAdicContr->click();
        EXPECT_TRUE(d.SGAdicContr->isEnabled());
        EXPECT_EQ(d.SGAdicContr->Texto(1, 0), u"Centro de Costo"_s);
        d.SGAdicContr->SetTexto(1, 1, u"IN (10,20)"_s);
        d.CBAdicEmple->click(); // checked but left empty: switched off on acceptance
        // Clicked in reverse order on purpose: the stored letters follow the boxes and not the
        // clicks, giving AI.
        d.CBIndActi[1]->click();
        d.CBIndActi[0]->click();
        d.SGAdicContr->setCurrentCell(0, 1);
        test::Screenshot(d, u"qbe-consultas.png"_s);
        QTest::mouseClick(d.SpeedButton1, Qt::LeftButton); // no question: filters were chosen
    }));
    // The filters do not become part of the tail. They are returned in FFiltros, for the statement
    // to be built from later.
    EXPECT_EQ(FCola, QString());
    EXPECT_TRUE(FFiltros.FBoFiltroAdicionalContr);
    EXPECT_FALSE(FFiltros.FBoFiltroAdicionalEmple);
    EXPECT_EQ(FFiltros.Contrato[1], u"IN (10,20)"_s);
    EXPECT_EQ(FFiltros.FStValorIndicador, u"AI"_s);
    EXPECT_EQ(FFiltros.Personal[8], u"kept"_s);

    // The choice shows again; a query that reads the contracts offers the personal data only.
    FNmContr = true;
    // The filter members were kept, so the contract values are still in their grid although the
    // contract tab and the indicator box are now hidden.
    EXPECT_FALSE(Correr([](TKQBE &d) {
        EXPECT_TRUE(d.CBAdicContr->isChecked());
        EXPECT_TRUE(d.CBIndActi[0]->isChecked());
        EXPECT_EQ(d.SGAdicContr->Texto(1, 1), u"IN (10,20)"_s);
        EXPECT_FALSE(d.PCFiltros->isTabVisible(0));
        EXPECT_TRUE(d.PCFiltros->isTabVisible(1));
        EXPECT_FALSE(d.GBIndi->isVisible());
        EXPECT_EQ(d.PCFiltros->width(), 578);
        // Clearing reaches the filters too, including the ones on the hidden tab.
        d.SpdBttnLimpiarClick();
        EXPECT_FALSE(d.CBAdicContr->isChecked());
        EXPECT_EQ(d.SGAdicContr->Texto(1, 1), QString());
        d.SpdBttnCancelarClick();
    }));
}

} // namespace
} // namespace kferrox
