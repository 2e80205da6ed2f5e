/*
 * Checks the calendar window and the date button that opens it. A scripted answer plays the user
 * inside the modal calendar: it notes the date the calendar opened on, then picks a date or
 * cancels. The tests compare that starting date, the text the button keeps and the dataset field,
 * with and without automatic editing and without any data source.
 */
#include "components/controls/KsFecha.h"
#include "components/controls/UDateInfo.h"
#include "core/TDateTime.h"
#include "tests/components/controls/ControlesFixtures.h"
#include "tests/framework/Screenshot.h"
#include "tests/support/ScriptedUi.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

class FechaTest : public ::testing::Test {
protected:
    // Dates pass through these tests as text, so the format must be fixed first: 05/03/2024 is
    // then 5 March.
    void SetUp() override { FormatSettings().ShortDateFormat = u"dd/mm/yyyy"_s; }

    // Answers the calendar: records the date it starts from, picks `fecha` or cancels.
    void Responder(std::optional<QDate> fecha)
    {
        // The callback runs later, when the calendar is open and Responder has returned, so the
        // date is captured by value.
        FUi.AnswerModal([this, fecha](QObject *ventana) {
            auto *calendario = qobject_cast<TZelnorDate *>(ventana);
            EXPECT_NE(calendario, nullptr);
            // EXPECT_NE records a failure but goes on, so the null pointer still has to be caught
            // here.
            if (!calendario)
                return ModalResult::Cancel;
            // Must be read before the selection is changed below, or the starting date would be
            // lost.
            FInicio = calendario->MnthClndrZelnor()->selectedDate();
            if (!fecha)
                return ModalResult::Cancel;
            calendario->MnthClndrZelnor()->setSelectedDate(*fecha);
            return ModalResult::Ok;
        });
    }

    test::ScriptedUi FUi;
    QWidget FVentana;
    QDate FInicio;
};

TEST_F(FechaTest, CalendarWindowAsTheSuiteDrawsIt)
{
    TZelnorDate calendario(&FVentana, FUi);
    EXPECT_EQ(calendario.size(), QSize(220, 228));
    EXPECT_EQ(calendario.windowTitle(), u"Zelnor Calendario"_s);
    EXPECT_TRUE(calendario.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(calendario.MnthClndrZelnor()->size(), QSize(204, 158));
    EXPECT_EQ(calendario.BtnAceptar()->text(), u"&Aceptar"_s);
    EXPECT_EQ(calendario.BtnAceptar()->size(), QSize(75, 25));
    EXPECT_EQ(calendario.SpeedButton1()->size(), QSize(17, 17));
    EXPECT_EQ(TZelnorDate::ColorTitulo(), QColor(47, 124, 187));
    calendario.MnthClndrZelnor()->setSelectedDate(QDate(2024, 3, 5));
    // A fixed date and page keep the picture from following today's date.
    calendario.MnthClndrZelnor()->setCurrentPage(2024, 3);
    test::Screenshot(calendario, u"calendario.png"_s);
    // The mask leaves the corners out.
    EXPECT_FALSE(calendario.mask().contains(QPoint(0, 0)));
    // The middle of the 220 by 228 window.
    EXPECT_TRUE(calendario.mask().contains(QPoint(110, 114)));
}

TEST_F(FechaTest, GetDateAnswersTheDateOrUnknown)
{
    TZelnorDate calendario(&FVentana, FUi);
    Responder(QDate(2021, 12, 24));
    EXPECT_EQ(calendario.GetDate(u"05/03/2024"_s), u"24/12/2021"_s);
    EXPECT_EQ(FInicio, QDate(2024, 3, 5));
    Responder(std::nullopt);
    // Text that is not a date makes the calendar open on today, and cancelling answers Unknown
    // instead of returning the text.
    EXPECT_EQ(calendario.GetDate(u"no es fecha"_s), u"Unknown"_s);
    EXPECT_EQ(FInicio, QDate::currentDate());
}

TEST_F(FechaTest, DoubleClickAcceptsAndTheCloseButtonDoesNot)
{
    TZelnorDate calendario(&FVentana, FUi);
    calendario.show();
    QSignalSpy aceptado(&calendario, &QDialog::accepted);
    emit calendario.MnthClndrZelnor()->activated(QDate(2024, 1, 2));
    EXPECT_EQ(aceptado.count(), 1);
    // Accepting has hidden the dialog, so it is shown again before the close button is tried.
    calendario.show();
    QSignalSpy rechazado(&calendario, &QDialog::rejected);
    QTest::mouseClick(calendario.SpeedButton1(), Qt::LeftButton);
    EXPECT_EQ(rechazado.count(), 1);
}

TEST_F(FechaTest, CancelKeepsTheFieldAndTheNextClickStartsFromToday)
{
    test::EmpleadosEnMemoria empleados;
    TKsFecha fecha(&FVentana, FUi);
    fecha.SetDataSource(&empleados.Fuente);
    fecha.SetDatField(u"FEC_INGR"_s);
    // Taken before the click, to show that cancelling leaves the field's value alone.
    const Variant antes = empleados.Ds.FieldByName(u"FEC_INGR"_s).Value();

    Responder(std::nullopt);
    fecha.Click();
    EXPECT_EQ(FInicio, QDate(2020, 1, 10)); // from the field
    // Cancelling changes the button's own text even though the record stays as it was.
    EXPECT_EQ(fecha.Fecha(), u"Unknown"_s);
    EXPECT_EQ(empleados.Ds.FieldByName(u"FEC_INGR"_s).Value().ToString(), antes.ToString());
    EXPECT_EQ(empleados.Ds.State(), TDataSetState::dsBrowse);

    // Accepting edits the record (the data source edits automatically).
    Responder(QDate(2023, 6, 30));
    int clics = 0;
    fecha.OnClick = [&] { ++clics; };
    fecha.Click();
    EXPECT_EQ(empleados.Ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(empleados.Ds.FieldByName(u"FEC_INGR"_s).AsDateTime(), TDateTime::EncodeDate(2023, 6, 30));
    // The handler was set after the cancelled click, so only the accepted one is counted.
    EXPECT_EQ(clics, 1);
}

TEST_F(FechaTest, WithoutAutoEditOnlyANewRecordTakesTheDate)
{
    test::EmpleadosEnMemoria empleados;
    empleados.Fuente.SetAutoEdit(false);
    TKsFecha fecha(&FVentana, FUi);
    fecha.SetDataSource(&empleados.Fuente);
    fecha.SetDatField(u"FEC_INGR"_s);
    Responder(QDate(2023, 6, 30));
    fecha.Click();
    // The chosen date is dropped: the dataset is only browsing and the source may not start an
    // edit.
    EXPECT_EQ(empleados.Ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(empleados.Ds.FieldByName(u"FEC_INGR"_s).AsDateTime(), TDateTime::EncodeDate(2020, 1, 10));

    // Inserting puts the dataset in a state that takes values, so the date is written without the
    // source having to start an edit.
    empleados.Ds.Insert();
    Responder(QDate(2023, 7, 1));
    fecha.Click();
    EXPECT_EQ(empleados.Ds.FieldByName(u"FEC_INGR"_s).AsDateTime(), TDateTime::EncodeDate(2023, 7, 1));
}

TEST_F(FechaTest, WithoutADataSourceOnlyFechaChanges)
{
    TKsFecha fecha(&FVentana, FUi);
    EXPECT_EQ(fecha.size(), QSize(28, 28));
    EXPECT_TRUE(fecha.autoRaise());
    fecha.SetFecha(u"01/02/2003"_s);
    Responder(QDate(2010, 10, 10));
    fecha.Click();
    EXPECT_EQ(FInicio, QDate(2003, 2, 1));
    EXPECT_EQ(fecha.Fecha(), u"10/10/2010"_s);
    // The first cancel leaves Unknown as the text. That is no date, so the next run has nothing to
    // start from and opens on today.
    Responder(std::nullopt);
    fecha.Click();
    Responder(std::nullopt);
    fecha.Click(); // after "Unknown", today
    EXPECT_EQ(FInicio, QDate::currentDate());
    // No answer is left over, so each click did open the calendar.
    EXPECT_TRUE(FUi.AllAnswered());
}

} // namespace
} // namespace kferrox
