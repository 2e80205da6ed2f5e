// The report preview window and the report component, over a real report (the error report),
// driven through the scripted UI seam.

#include "core/Errors.h"
#include "reports/rpterrores/URptErrores.h"
#include "reports/vistaprevia/FrmVistaPrevia.h"
#include "reports/vistaprevia/KReporte.h"
#include "tests/framework/Screenshot.h"
#include "tests/reports/DatosReporte.h"
#include "tests/support/ScriptedUi.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

// Gives each test its own two-page report, scripted UI, preview window and temporary folder. The
// tests reach the window's controls by object name, so renaming an action or a control there
// breaks them at run time, not when compiling.
class VistaPreviaTest : public ::testing::Test {
protected:
    // An unknown name is recorded as a failure here but still returns null, which the callers use
    // at once, so the name must be one the window has.
    QAction *Accion(const QString &nombre)
    {
        auto *accion = FVista.findChild<QAction *>(nombre);
        EXPECT_NE(accion, nullptr) << nombre.toStdString();
        return accion;
    }
    // A file that cannot be opened reads as empty, so a check on the "%PDF-" signature fails
    // plainly when no file was written.
    QByteArray Leer(const QString &ruta)
    {
        QFile f(ruta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The order of the members matters: FVista is built from FReporte and FUi, so both must be
    // declared before it, and they are destroyed after it.
    TRptErrores FReporte{test::DatosErrores(80)};
    test::ScriptedUi FUi;
    TFrmVistaPrevia FVista{nullptr, FReporte, FUi};
    QTemporaryDir FDir;
};

// One window is taken through pages, zoom and view mode in turn, and each step starts from the
// state the one before left, so the steps cannot be reordered freely.
TEST_F(VistaPreviaTest, ShowsTheReportsPagesOnItsPaper)
{
    EXPECT_EQ(FVista.Paginas(), 2);
    EXPECT_EQ(FVista.PaginaActual(), 1);
    EXPECT_EQ(FVista.Impresora().pageLayout().pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(FVista.Impresora().pageLayout().orientation(), QPageLayout::Portrait);
    auto *estado = FVista.findChild<QLabel *>(u"LblEstado"_s);
    ASSERT_NE(estado, nullptr);
    EXPECT_TRUE(estado->text().startsWith(u"Página 1 de 2"_s)) << estado->text().toStdString();
    // Letter is 8.5 by 11 inches, at 25.4 mm each: 215.9 by 279.4 mm, shown with decimal commas.
    EXPECT_TRUE(estado->text().contains(u"Carta (215,9 × 279,4 mm), vertical"_s))
        << estado->text().toStdString();
    test::Screenshot(FVista, u"vista-previa.png"_s);

    // Pages.
    EXPECT_FALSE(Accion(u"ActPaginaAnterior"_s)->isEnabled());
    Accion(u"ActUltimaPagina"_s)->trigger();
    EXPECT_EQ(FVista.PaginaActual(), 2);
    EXPECT_FALSE(Accion(u"ActPaginaSiguiente"_s)->isEnabled());
    EXPECT_EQ(FVista.findChild<QSpinBox *>(u"SpnPagina"_s)->value(), 2);
    // The page box works both ways: it followed the action to page 2, and setting it now moves the
    // preview back to page 1.
    FVista.findChild<QSpinBox *>(u"SpnPagina"_s)->setValue(1);
    EXPECT_EQ(FVista.PaginaActual(), 1);

    // Zoom: the fitting modes and a typed percentage.
    auto *zoom = FVista.findChild<QComboBox *>(u"CmbZoom"_s);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(FVista.Vista()->zoomMode(), QPrintPreviewWidget::FitToWidth);
    zoom->setCurrentIndex(zoom->findText(u"Página completa"_s));
    // Changing the index from code does not emit activated(), which Qt keeps for a choice by the
    // user, so the test emits it. The same goes for editingFinished() after setEditText().
    emit zoom->activated(zoom->currentIndex());
    EXPECT_EQ(FVista.Vista()->zoomMode(), QPrintPreviewWidget::FitInView);
    zoom->setEditText(u"150 %"_s);
    emit zoom->lineEdit()->editingFinished();
    // The typed percentage becomes a factor: 150 / 100 = 1.5.
    EXPECT_DOUBLE_EQ(FVista.Vista()->zoomFactor(), 1.5);
    // Text that is no number must leave the factor at 1.5 and put the last good value, "150 %",
    // back in the box.
    zoom->setEditText(u"no es un zoom"_s);
    emit zoom->lineEdit()->editingFinished();
    EXPECT_DOUBLE_EQ(FVista.Vista()->zoomFactor(), 1.5);
    EXPECT_EQ(zoom->currentText(), u"150 %"_s);
    Accion(u"ActAcercar"_s)->trigger();
    EXPECT_GT(FVista.Vista()->zoomFactor(), 1.5);

    Accion(u"ActTodasPaginas"_s)->trigger();
    EXPECT_EQ(FVista.Vista()->viewMode(), QPrintPreviewWidget::AllPagesView);
    test::Screenshot(FVista, u"vista-previa-todas.png"_s);
}

TEST_F(VistaPreviaTest, SavesAReadablePdfReplacingTheOldFileWhole)
{
    const QString pdf = FDir.filePath(u"reporte.pdf"_s);
    {
        // The inner block closes the old file, and so writes its bytes out, before the window
        // replaces it.
        QFile viejo(pdf);
        ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
        viejo.write("un reporte anterior");
    }
    FUi.AnswerSave(pdf);
    Accion(u"ActGuardarPdf"_s)->trigger();
    EXPECT_TRUE(FUi.AllAnswered());
    ASSERT_EQ(FUi.History().size(), 1) << "no message after a good save";
    EXPECT_EQ(FUi.History().at(0).Options.Filter, u"Documentos PDF (*.pdf)"_s);
    EXPECT_EQ(FUi.History().at(0).Options.DefaultExt, u"pdf"_s);
    EXPECT_TRUE(Leer(pdf).startsWith("%PDF-"));
    // The folder must hold the report alone; a working file left beside it would show up in this
    // list.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{u"reporte.pdf"_s}) << "no leftovers";
    if (!test::HayPdfToText())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString texto = test::TextoPdf(pdf);
    EXPECT_TRUE(texto.contains(u"80: Empleado 80 sin cuenta bancaria"_s)) << texto.left(2000).toStdString();
    EXPECT_EQ(texto.count(u'\f'), FVista.Paginas());
}

// Two destinations that fail for different reasons: one in a folder that does not exist, the other
// a name already taken by a folder.
TEST_F(VistaPreviaTest, AFileThatCannotBeWrittenIsToldAndLeavesNothing)
{
    QDir(FDir.path()).mkdir(u"carpeta.pdf"_s);
    for (const QString &destino :
         {FDir.filePath(u"no/existe/reporte.pdf"_s), FDir.filePath(u"carpeta.pdf"_s)}) {
        SCOPED_TRACE(destino.toStdString());
        // A new UI and window for each destination let the history start empty, so entry 0 is the
        // save dialog and entry 1 the message in both rounds.
        test::ScriptedUi ui;
        TFrmVistaPrevia vista(nullptr, FReporte, ui);
        ui.AnswerSave(destino);
        ui.AnswerMessage(ModalResult::Ok);
        vista.findChild<QAction *>(u"ActGuardarPdf"_s)->trigger();
        ASSERT_EQ(ui.History().size(), 2);
        EXPECT_EQ(ui.History().at(1).Kind, u"MessageDlg"_s);
        const QString mensaje = ui.History().at(1).Text;
        // The message names the full path first and ends with the advice; whatever stands between
        // the two is not compared.
        EXPECT_TRUE(mensaje.startsWith(u"No se pudo escribir el archivo "_s + destino))
            << mensaje.toStdString();
        EXPECT_TRUE(mensaje.endsWith(u"\rElija una carpeta en la que pueda escribir."_s))
            << mensaje.toStdString();
    }
    // The folder made by the test is the only entry allowed, so the missing path must not have
    // been created either. The next check looks inside that folder.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{u"carpeta.pdf"_s});
    EXPECT_TRUE(QDir(FDir.filePath(u"carpeta.pdf"_s)).isEmpty());
}

TEST_F(VistaPreviaTest, WithoutPrintersPrintingSaysWhatToDo)
{
    // Replaces the list of printers, so the result does not depend on what the machine running the
    // test has installed.
    FVista.SetImpresorasDisponibles([] { return QStringList(); });
    FUi.AnswerMessage(ModalResult::Ok);
    Accion(u"ActImprimir"_s)->trigger();
    ASSERT_EQ(FUi.History().size(), 1) << "no print dialog";
    EXPECT_EQ(FUi.History().at(0).Text,
              u"No hay impresoras instaladas en este equipo.\rInstale una impresora o "
              u"guarde el reporte como archivo con \"Guardar PDF\"."_s);
}

// The print dialog answers with a printer that writes a PDF, the only printer a test has.
TEST_F(VistaPreviaTest, PrintsOnThePrinterTheUserChoseAndTellsWhenItFails)
{
    // One name is enough to get past the check for an empty list; the output itself is redirected
    // in the dialog's answer.
    FVista.SetImpresorasDisponibles([] { return QStringList{u"Oficina"_s}; });
    const QString impreso = FDir.filePath(u"impreso.pdf"_s);
    const QString imposible = FDir.filePath(u"no/existe/impreso.pdf"_s);
    // Queues one answer for each of the two print runs below, the good path first. The path is
    // captured by value because the loop variable is gone by the time the answer runs.
    for (const QString &salida : {impreso, imposible})
        FUi.AnswerModal([&, salida](QObject *ventana) {
            auto *dialogo = qobject_cast<QPrintDialog *>(ventana);
            EXPECT_NE(dialogo, nullptr);
            if (!dialogo)
                return ModalResult::Cancel;
            EXPECT_EQ(dialogo->windowTitle(), u"Imprimir - Reporte Errores"_s);
            for (const auto opcion :
                 {QAbstractPrintDialog::PrintToFile, QAbstractPrintDialog::PrintPageRange})
                EXPECT_FALSE(dialogo->testOption(opcion)) << opcion;
            dialogo->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialogo->printer()->setOutputFileName(salida);
            return ModalResult::Ok;
        });
    Accion(u"ActImprimir"_s)->trigger();
    EXPECT_TRUE(Leer(impreso).startsWith("%PDF-"));
    ASSERT_EQ(FUi.History().size(), 1) << "no message after a good print";

    FUi.AnswerMessage(ModalResult::Ok);
    Accion(u"ActImprimir"_s)->trigger();
    // The three entries are the first dialog, the second dialog and the error message, which is
    // why the message is read at index 2.
    ASSERT_EQ(FUi.History().size(), 3);
    EXPECT_TRUE(FUi.History().at(2).Text.startsWith(u"No se pudo imprimir el reporte en "_s + imposible))
        << FUi.History().at(2).Text.toStdString();
    EXPECT_TRUE(FUi.AllAnswered());
    EXPECT_EQ(FVista.Paginas(), 2) << "the preview still shows the report";
}

// A report whose data cannot be drawn: the preview says why and a PDF is not left behind.
class TReporteRoto : public TDefinicionReporte {
public:
    // Borrows the layout of a real report, so the preview can set up its page and only the drawing
    // fails.
    QPageLayout Pagina() const override { return TRptErrores(test::DatosErrores(1)).Pagina(); }
    int Imprimir(QPagedPaintDevice &) const override { throw EConvertError(u"El logo no es una imagen"_s); }
    QString Titulo() const override { return u"Roto"_s; }
};

TEST(VistaPreviaRota, TellsWhyTheReportCannotBeDrawn)
{
    TReporteRoto roto;
    test::ScriptedUi ui;
    // Building the window already draws the report. The exception must end up as text in the
    // status label and not escape from the constructor.
    TFrmVistaPrevia vista(nullptr, roto, ui);
    EXPECT_EQ(vista.findChild<QLabel *>(u"LblEstado"_s)->text(),
              u"No se pudo dibujar el reporte: El logo no es una imagen"_s);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"roto.pdf"_s);
    ui.AnswerSave(pdf);
    ui.AnswerMessage(ModalResult::Ok);
    vista.findChild<QAction *>(u"ActGuardarPdf"_s)->trigger();
    // Saving draws again and fails again: the save dialog and then the message, with no file left
    // in the folder.
    ASSERT_EQ(ui.History().size(), 2);
    EXPECT_TRUE(ui.History().at(1).Text.contains(u"El logo no es una imagen"_s))
        << ui.History().at(1).Text.toStdString();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(KReporte, ShowsItsPreviewToOnPreviewFirstAndNeedsAReport)
{
    test::ScriptedUi ui;
    TKReporte reporte;
    reporte.setObjectName(u"RptPrueba"_s);
    // Without a definition there is nothing to show, so the call throws. It happens before an
    // answer is queued, and the same component works afterwards.
    EXPECT_THROW(reporte.ShowReport(ui), Exception);

    reporte.SetDefinicion(std::make_shared<TRptErrores>(test::DatosErrores(3)));
    QStringList pasos;
    // The handler runs when the preview window exists but is still hidden, which leaves it a
    // chance to adjust the window before the user sees it.
    reporte.OnPreview = [&](QObject *Sender) {
        EXPECT_EQ(Sender, &reporte);
        EXPECT_NE(reporte.PreviewForm(), nullptr);
        EXPECT_FALSE(reporte.PreviewForm()->isVisible());
        pasos.append(u"OnPreview"_s);
    };
    ui.AnswerModal([&](QObject *ventana) {
        EXPECT_EQ(ventana, reporte.PreviewForm());
        pasos.append(u"ShowModal"_s);
        return ModalResult::Cancel;
    });
    reporte.ShowReport(ui);
    // The list is wrapped in parentheses because the preprocessor would take the comma between its
    // braces as one separating macro arguments.
    EXPECT_EQ(pasos, (QStringList{u"OnPreview"_s, u"ShowModal"_s}));
    EXPECT_EQ(reporte.PreviewForm(), nullptr);
}

} // namespace
} // namespace kferrox
