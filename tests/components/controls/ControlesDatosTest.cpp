#include "components/controls/Kdbcmcod.h"
#include "components/controls/KsCmCod.h"
#include "components/controls/UKNavegador.h"
#include "components/controls/UZelnorDBgrid.h"
#include "core/Errors.h"
#include "tests/components/controls/ControlesFixtures.h"
#include "tests/framework/Screenshot.h"
#include "tests/support/ScriptedUi.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

TEST(Navegador, TwelveButtonsWithTheirHintsAndPictures)
{
    test::ScriptedUi ui;
    TKNavegador navegador(nullptr, ui);
    const char16_t *hints[] = {u"Primer Registro", u"Anterior",  u"Siguiente",       u"Último Registro",
                               u"Insertar",        u"Borrar",    u"Editar",          u"Aplicar",
                               u"Cancelar",        u"Refrescar", u"Aplicar Cambios", u"Cancelar Cambios"};
    // The loop index is both the enum value and the place in the hints, so the array must keep the
    // order of the enum. Buttons stand edge to edge, the fourth at x = 72, and the two from index
    // 10 on have no picture.
    for (int i = 0; i < kBotonesNavegador; ++i) {
        const QToolButton *boton = navegador.Boton(TNavigateBtn(i));
        EXPECT_EQ(boton->toolTip(), QString::fromUtf16(hints[i]));
        EXPECT_EQ(boton->size(), QSize(24, 18));
        EXPECT_EQ(boton->x(), 24 * i);
        EXPECT_EQ(boton->icon().isNull(), i >= 10) << i;
    }
}

TEST(Navegador, WorksTheDatasetAndEnablesWhatApplies)
{
    test::ScriptedUi ui;
    test::EmpleadosEnMemoria empleados;
    TKNavegador navegador(nullptr, ui);
    navegador.SetDataSource(&empleados.Fuente);
    const auto habilitado = [&](TNavigateBtn b) { return navegador.Boton(b)->isEnabled(); };
    // The dataset stands on its first record in browse state: nothing lies before it and there is
    // nothing to post.
    EXPECT_FALSE(habilitado(TNavigateBtn::nbFirst));
    EXPECT_TRUE(habilitado(TNavigateBtn::nbNext));
    EXPECT_FALSE(habilitado(TNavigateBtn::nbPost));

    QTest::mouseClick(navegador.Boton(TNavigateBtn::nbLast), Qt::LeftButton);
    // Record numbers start at 1, so the last of five is 5 and one step back gives 4.
    EXPECT_EQ(empleados.Ds.RecNo(), 5);
    EXPECT_FALSE(habilitado(TNavigateBtn::nbNext));
    EXPECT_TRUE(habilitado(TNavigateBtn::nbPrior));
    QTest::mouseClick(navegador.Boton(TNavigateBtn::nbPrior), Qt::LeftButton);
    EXPECT_EQ(empleados.Ds.RecNo(), 4);

    QTest::mouseClick(navegador.Boton(TNavigateBtn::nbEdit), Qt::LeftButton);
    EXPECT_EQ(empleados.Ds.State(), TDataSetState::dsEdit);
    EXPECT_TRUE(habilitado(TNavigateBtn::nbPost));
    EXPECT_TRUE(habilitado(TNavigateBtn::nbCancel));
    // Record 4 has a successor, so it is the edit state, not the position, that disables the
    // button.
    EXPECT_FALSE(habilitado(TNavigateBtn::nbNext));
    QTest::mouseClick(navegador.Boton(TNavigateBtn::nbCancel), Qt::LeftButton);
    EXPECT_EQ(empleados.Ds.State(), TDataSetState::dsBrowse);

    // Deleting asks first; No keeps the record.
    ui.AnswerMessage(ModalResult::No);
    QTest::mouseClick(navegador.Boton(TNavigateBtn::nbDelete), Qt::LeftButton);
    EXPECT_EQ(empleados.Ds.RecordCount(), 5);
    // The answer has to be queued before the click, because the question comes up while the click
    // is being handled.
    ui.AnswerMessage(ModalResult::Yes);
    QTest::mouseClick(navegador.Boton(TNavigateBtn::nbDelete), Qt::LeftButton);
    EXPECT_EQ(empleados.Ds.RecordCount(), 4);
    // Shows that both deletions really asked; an unused answer would be left over.
    EXPECT_TRUE(ui.AllAnswered());

    QWidget marco;
    marco.setObjectName(u"FrmNavegador"_s);
    marco.resize(300, 30);
    marco.setStyleSheet(u"QWidget#FrmNavegador { background: palette(window); }"_s);
    navegador.setParent(&marco);
    navegador.move(6, 6);
    test::Screenshot(marco, u"navegador.png"_s);
    // The frame is declared after the navigator and so is destroyed first. It would delete a child
    // still attached, and this one lives on the stack.
    navegador.setParent(nullptr);

    empleados.Ds.Close();
    for (int i = 0; i < kBotonesNavegador; ++i)
        EXPECT_FALSE(navegador.Boton(TNavigateBtn(i))->isEnabled()) << i;
}

// Item and code are paired by position alone. With no item selected the code is empty rather than
// a lookup at index -1.
TEST(CmbCodigo, CodesRunParallelToTheItems)
{
    TKsCmbCodigo combo;
    combo.addItems({u"INDUSTRIAS ANDINAS S.A."_s, u"COMERCIALIZADORA DEL CARIBE LTDA."_s});
    combo.SetCodigos({u"1"_s, u"2"_s});
    combo.setCurrentIndex(1);
    EXPECT_EQ(combo.CodigoActual(), u"2"_s);
    combo.setCurrentIndex(-1);
    EXPECT_EQ(combo.CodigoActual(), QString());
}

// The dataset is declared before the combo, so it is still there when the combo is destroyed. Each
// test starts on the first record, whose code is F.
class DBCmbCodigoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FCombo.SetItems({u"Femenino"_s, u"Masculino"_s});
        FCombo.SetCodigos({u"F"_s, u"M"_s});
        FCombo.SetDataField(u"SEX_EMPL"_s);
        FCombo.SetDataSource(&FEmpleados.Fuente);
    }
    test::EmpleadosEnMemoria FEmpleados;
    TDBCmbCodigoBox FCombo;
};

TEST_F(DBCmbCodigoTest, ShowsTheItemOfTheFieldsCodeAndWritesCodes)
{
    EXPECT_EQ(FCombo.currentText(), u"Femenino"_s);
    FEmpleados.Ds.Next();
    EXPECT_EQ(FCombo.currentText(), u"Masculino"_s);

    // A code that is not among the codes shows no item.
    FEmpleados.Ds.Edit();
    FEmpleados.Ds.FieldByName(u"SEX_EMPL"_s).SetAsString(u"X"_s);
    EXPECT_EQ(FCombo.currentIndex(), -1);
    EXPECT_EQ(FCombo.currentText(), QString());
    FEmpleados.Ds.Cancel();

    // Choosing an item puts the record in edit; its code, not its text, is written when the
    // record is posted.
    QTest::keyClick(&FCombo, Qt::Key_Up);
    EXPECT_EQ(FCombo.currentText(), u"Femenino"_s);
    EXPECT_EQ(FEmpleados.Ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(FEmpleados.Ds.FieldByName(u"SEX_EMPL"_s).AsString(), u"M"_s);
    FEmpleados.Ds.Post();
    EXPECT_EQ(FEmpleados.Ds.FieldByName(u"SEX_EMPL"_s).AsString(), u"F"_s);

    // New items or codes show the field again.
    FCombo.SetCodigos({u"M"_s, u"F"_s});
    EXPECT_EQ(FCombo.currentText(), u"Masculino"_s);
}

TEST_F(DBCmbCodigoTest, ReadOnlyDiscardsArrowsAndBadCharactersBeep)
{
    FCombo.SetReadOnly(true);
    FCombo.setFocus();
    QTest::keyClick(&FCombo, Qt::Key_Down);
    // The first record's item is still selected, and the key has not started an edit.
    EXPECT_EQ(FCombo.currentIndex(), 0);
    EXPECT_EQ(FEmpleados.Ds.State(), TDataSetState::dsBrowse);

    FCombo.SetReadOnly(false);
    // The combo now shows an integer field, which is what makes a letter unacceptable and a digit
    // fine. The state tells them apart: only an accepted key starts an edit.
    FCombo.SetDataField(u"COD_EMPL"_s);
    FCombo.SetItems({u"Cien"_s});
    FCombo.SetCodigos({u"100"_s});
    QTest::keyClick(&FCombo, Qt::Key_A); // not a digit: discarded
    EXPECT_EQ(FEmpleados.Ds.State(), TDataSetState::dsBrowse);
    QTest::keyClick(&FCombo, Qt::Key_7);
    EXPECT_EQ(FEmpleados.Ds.State(), TDataSetState::dsEdit);
}

TEST_F(DBCmbCodigoTest, AChoiceIsWrittenOnLeavingAndARefusedCodeGivesOneError)
{
    QStringList errores;
    SetApplicationErrorHandler([&](std::exception_ptr e) { errores << MessageOf(e); });
    struct Restaurar {
        ~Restaurar() { SetApplicationErrorHandler(nullptr); }
    } restaurar;
    QWidget ventana;
    FCombo.setParent(&ventana);
    auto *otro = new QLineEdit(&ventana);
    otro->move(0, 40);
    ventana.show();
    ventana.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));

    // Leaving the control writes the chosen code.
    FCombo.setFocus();
    QTest::keyClick(&FCombo, Qt::Key_Down);
    EXPECT_EQ(FEmpleados.Ds.FieldByName(u"SEX_EMPL"_s).AsString(), u"F"_s);
    QTest::mouseClick(otro, Qt::LeftButton);
    EXPECT_EQ(FEmpleados.Ds.FieldByName(u"SEX_EMPL"_s).AsString(), u"M"_s);
    FEmpleados.Ds.Cancel();

    // A code the integer field refuses: one error, on leaving, and the control keeps the focus.
    FCombo.SetDataField(u"COD_EMPL"_s);
    FCombo.SetItems({u"Cien"_s, u"Equis"_s});
    FCombo.SetCodigos({u"100"_s, u"X1"_s});
    FCombo.setFocus();
    QTest::keyClick(&FCombo, Qt::Key_Down);
    EXPECT_EQ(FCombo.currentText(), u"Equis"_s);
    EXPECT_TRUE(errores.isEmpty()) << errores.join(u'|').toStdString();
    QTest::mouseClick(otro, Qt::LeftButton);
    EXPECT_EQ(errores.size(), 1) << errores.join(u'|').toStdString();
    EXPECT_TRUE(FCombo.hasFocus());
    EXPECT_EQ(FEmpleados.Ds.FieldByName(u"COD_EMPL"_s).AsInteger(), 100);
    EXPECT_THROW(FEmpleados.Ds.Post(), Exception); // posting asks for the value too
    FEmpleados.Ds.Cancel();
    FCombo.setParent(nullptr);
}

TEST_F(DBCmbCodigoTest, TheSimpleStyleIsRefusedOnlyWhileReplicatedInAGrid)
{
    FCombo.SetStyle(TComboBoxStyle::csSimple);
    EXPECT_EQ(FCombo.Style(), TComboBoxStyle::csSimple);
    FCombo.SetStyle(TComboBoxStyle::csDropDown);

    FCombo.SetDataSourceFixed(true);
    try {
        FCombo.SetStyle(TComboBoxStyle::csSimple);
        FAIL() << "the simple style was taken by a replicated combo";
    } catch (const EDatabaseError &error) {
        EXPECT_EQ(error.Message(), u"Valor no asignado"_s);
    }
    EXPECT_EQ(FCombo.Style(), TComboBoxStyle::csDropDown);
    TDBCmbCodigoBox libre;
    libre.SetDataSourceFixed(true);
    libre.SetStyle(TComboBoxStyle::csSimple);
    EXPECT_EQ(libre.Style(), TComboBoxStyle::csSimple);
}

TEST(ZelnorDBgrid, RowsAlternateByRecordNumberAndTheFocusRowIsHighlighted)
{
    test::EmpleadosEnMemoria empleados;
    TZelnorDBgrid grid;
    grid.SetDataSource(&empleados.Fuente);
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectItems);
    const QColor tooltip = grid.palette().color(QPalette::ToolTipBase);
    const QColor foco = grid.palette().color(QPalette::Highlight);
    ASSERT_EQ(grid.model()->rowCount(), 5);
    empleados.Ds.SetRecNo(3);
    // Row 0 is record 1: odd records are white and even ones take the tooltip colour. Record 3, at
    // row 2, would be white but has the focus colour.
    const QColor esperado[] = {Qt::white, tooltip, foco, tooltip, Qt::white};
    for (int fila = 0; fila < 5; ++fila)
        EXPECT_EQ(grid.ColoresCelda(fila, 1).Fondo, esperado[fila]) << fila;
    EXPECT_EQ(grid.ColoresCelda(2, 1).Texto, grid.palette().color(QPalette::HighlightedText));

    // A column in a kept colour keeps it, in the focus row too (with the window-text colour).
    const QColor gris(128, 128, 128);
    grid.SetColorColumna(0, gris);
    EXPECT_EQ(grid.ColoresCelda(0, 0).Fondo, gris);
    EXPECT_EQ(grid.ColoresCelda(2, 0).Fondo, gris);
    EXPECT_EQ(grid.ColoresCelda(2, 0).Texto, grid.palette().color(QPalette::WindowText));
    grid.SetColorColumna(1, QColor(233, 233, 233)); // 15329769
    // Row 1 is record 2, which would show the tooltip colour if the column did not keep its own.
    EXPECT_EQ(grid.ColoresCelda(1, 1).Fondo, QColor(233, 233, 233));
    grid.SetColorColumna(2, Qt::yellow); // not kept: rows take their colours
    EXPECT_EQ(grid.ColoresCelda(1, 2).Fondo, tooltip);

    // Moving the current cell moves the record, and the other way round.
    grid.setCurrentIndex(grid.model()->index(4, 1));
    EXPECT_EQ(empleados.Ds.RecNo(), 5);
    empleados.Ds.First();
    EXPECT_EQ(grid.currentIndex().row(), 0);
    // Column 3 was given no colour, so the focus colour shows; the focus row has followed the
    // record from row 4 to row 0.
    EXPECT_EQ(grid.ColoresCelda(0, 3).Fondo, foco);
}

} // namespace
} // namespace kferrox
