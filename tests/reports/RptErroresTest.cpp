// The error report rendered to PDF and read back with pdftotext, and its place in the data
// module: GenerarRptError's data shown in the module's report component "RptErrores".

#include "data/gnlibre/RptErroresDatos.h"
#include "data/gnlibre/UGnLibre.h"
#include "host/SessionContext.h"
#include "reports/rpterrores/URptErrores.h"
#include "reports/rpterrores/VistaPreviaRptErrores.h"
#include "reports/vistaprevia/FrmVistaPrevia.h"
#include "reports/vistaprevia/KReporte.h"
#include "reports/vistaprevia/ReportePdf.h"
#include "tests/framework/Screenshot.h"
#include "tests/reports/DatosReporte.h"
#include "tests/support/ScriptedUi.h"

#include <QAction>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

// The 80 client messages and the one server row from DatosErrores go through the whole path: drawn
// into a PDF, then read back as plain text. The expected strings have one space after the number
// where the data has two, because the messages are rich text and runs of blanks collapse:
// "<b>1:</b>  Empleado 1" reads back as "1: Empleado 1".
TEST(RptErrores, RendersToPdfWithItsBandsAndPages)
{
    if (!test::HayPdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    TRptErrores reporte(test::DatosErrores(80));
    // Pins the clock of the report, so that the header's date and time can be compared literally:
    // day first, and the 9 seconds padded to 14:07:09.
    reporte.SetMomento(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    const QString pdf = dir.filePath(u"errores.pdf"_s);
    QString error;
    ASSERT_TRUE(GuardarReportePdf(reporte, pdf, &error)) << error.toStdString();
    const QString texto = test::TextoPdf(pdf);
    for (const QString &esperado :
         {u"INDUSTRIAS ANDINAS S.A."_s, u"NIT: 890.900.123-4"_s, u"Reporte Errores"_s,
          u"Liquidación de marzo de 2024"_s, u"Página: 1"_s, u"Página: 2"_s, u"Fecha: 05/03/2024"_s,
          u"Hora: 14:07:09"_s, u"1: Empleado 1 sin cuenta"_s, u"80: Empleado 80 sin cuenta"_s,
          u"13: Falla del servidor"_s, u"segunda línea de la fila"_s, u"Usuario: ADMIN"_s,
          u"ZelnoR: KFERROX"_s})
        EXPECT_TRUE(texto.contains(esperado)) << esperado.toStdString() << "\n"
                                              << texto.left(3000).toStdString();
    EXPECT_FALSE(texto.contains(u"<b>"_s)) << "tags printed as text";
    // pdftotext ends each page with a form feed, so their count is the number of pages. The header
    // text must occur as often.
    EXPECT_EQ(texto.count(u'\f'), texto.count(u"Página:"_s)) << "every page has its header";
}

// A long definition wraps in the header, and a run's log row that holds more messages than a
// page takes (direct mode keeps one row per run) goes on over the next pages, whole.
TEST(RptErrores, LongTextsStretchTheirBandsAndNothingIsCut)
{
    if (!test::HayPdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // Only the definition and the server rows are replaced; the 3 client messages stay in the
    // report.
    TDatosRptErrores datos = test::DatosErrores(3);
    datos.Definicion =
        u"Liquidación de la nómina de marzo de 2024 para los empleados de planta, los aprendices "
        u"del SENA y los contratistas de la sede de Medellín, con novedades hasta el día 28"_s;
    QStringList lineas;
    for (int i = 1; i <= 150; ++i)
        lineas.append(u"<b>%1:</b>  Mensaje %1 del proceso"_s.arg(i));
    // Joined into one string, the 150 messages are a single row. A list of 150 strings would only
    // test page breaks between rows, not one inside a row.
    datos.ErroresServidor = QStringList{lineas.join(u"\r\n"_s)};
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"largo.pdf"_s);
    QString error;
    ASSERT_TRUE(GuardarReportePdf(TRptErrores(datos), pdf, &error)) << error.toStdString();
    QString texto = test::TextoPdf(pdf);
    EXPECT_TRUE(texto.contains(u"con novedades hasta el día 28"_s)) << texto.left(1500).toStdString();
    // The first and last messages show that neither end of the row is lost, the others that
    // nothing is dropped on the way. One arg() call fills both places of %1.
    for (int i : {1, 60, 61, 120, 150})
        EXPECT_TRUE(texto.contains(u"%1: Mensaje %1 del proceso"_s.arg(i))) << i;
    const int paginas = int(texto.count(u'\f'));
    EXPECT_GE(paginas, 3);
    // Header and footer must also appear on the pages that only continue the long row.
    EXPECT_EQ(texto.count(u"Página:"_s), paginas);
    EXPECT_EQ(texto.count(u"Usuario: ADMIN"_s), paginas);
}

TEST(RptErrores, IsLetterPortraitWithTenMillimetreMarginsAndGreyBands)
{
    const TRptErrores reporte(test::DatosErrores(1));
    const QPageLayout pagina = reporte.Pagina();
    EXPECT_EQ(pagina.pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(pagina.orientation(), QPageLayout::Portrait);
    EXPECT_EQ(pagina.margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
    // The mask drops the opaque alpha byte that rgb() sets. 15329769 is 0xE9E9E9, so red, green
    // and blue are 233 each.
    EXPECT_EQ(TRptErrores::ColorBanda().rgb() & 0xFFFFFF, 15329769u);
}

TEST(RptErrores, TitleFallsBackToReporteErrores)
{
    TDatosRptErrores datos = test::DatosErrores(1);
    // Two blanks, not an empty string: a title of white space alone counts as missing too.
    datos.Titulo = u"  "_s;
    EXPECT_EQ(TRptErrores(datos).Titulo(), u"Reporte Errores"_s);
    datos.Titulo = u"Nómina de marzo"_s;
    EXPECT_EQ(TRptErrores(datos).Titulo(), u"Nómina de marzo"_s);
}

// The module's GenerarRptError ends in MostrarRptErrores; Instalar puts the report component
// under the module and shows each new report in its preview.
TEST(RptErrores, TheModulesReportShowsInItsPreviewAndSavesAPdf)
{
    TSessionContext sesion;
    test::ScriptedUi ui;
    TDtmGnLibre modulo(nullptr, sesion, ui);
    TKReporte *componente = TVistaPreviaRptErrores::Instalar(modulo, nullptr, ui);
    ASSERT_NE(componente, nullptr);
    EXPECT_EQ(componente->parent(), &modulo);
    EXPECT_EQ(componente->objectName(), u"RptErrores"_s);
    EXPECT_EQ(TVistaPreviaRptErrores::Instalar(modulo, nullptr, ui), componente)
        << "one component per module";

    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"desde-vista.pdf"_s);
    // Both answers have to be queued before the report is shown, because MostrarRptErrores returns
    // only when the modal preview has closed.
    ui.AnswerSave(pdf);
    int paginas = 0;
    // Runs while the preview is open, the only time its window can be inspected, so the page count
    // is carried out in a captured variable. The null check returns by hand because the ASSERT
    // macros need a function that returns void.
    ui.AnswerModal([&](QObject *ventana) {
        auto *vista = qobject_cast<TFrmVistaPrevia *>(ventana);
        EXPECT_NE(vista, nullptr);
        if (!vista)
            return ModalResult::Cancel;
        EXPECT_EQ(componente->PreviewForm(), vista);
        EXPECT_EQ(vista->windowTitle(), u"Vista previa - Reporte Errores"_s);
        paginas = vista->Paginas();
        test::Screenshot(*vista, u"rpterrores-preview.png"_s);
        vista->findChild<QAction *>(u"ActGuardarPdf"_s)->trigger();
        return ModalResult::Cancel;
    });
    ASSERT_TRUE(modulo.MostrarRptErrores);
    modulo.MostrarRptErrores(test::DatosErrores(80));
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_EQ(paginas, 2);
    EXPECT_EQ(componente->PreviewForm(), nullptr) << "the preview is gone once closed";
    // Entry 0 is the preview and entry 1 the save dialog opened from inside it. The size is
    // asserted first so that at(1) stays in range.
    ASSERT_GE(ui.History().size(), 2);
    EXPECT_EQ(ui.History().at(1).Options.Title, u"ZelnoR - Guardar Reporte "_s);
    EXPECT_EQ(ui.History().at(1).Options.FileName, u"ReporteErrores.pdf"_s);
    // Without pdftotext the pages cannot be counted, so the test settles for the file being there.
    if (test::HayPdfToText())
        EXPECT_EQ(test::TextoPdf(pdf).count(u'\f'), 2);
    else
        EXPECT_TRUE(QFile::exists(pdf));
}

} // namespace
} // namespace kferrox
