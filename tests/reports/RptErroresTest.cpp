// The error report rendered to PDF and read back with pdftotext, and its preview window.

#include "data/gnlibre/RptErroresDatos.h"
#include "reports/rpterrores/URptErrores.h"
#include "reports/rpterrores/VistaPreviaRptErrores.h"
#include "tests/support/ScriptedUi.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

TDatosRptErrores Datos(int lineas)
{
    TDatosRptErrores datos;
    datos.NomEmpr = u"INDUSTRIAS ANDINAS S.A."_s;
    datos.NitEmpr = u"890.900.123-4"_s;
    QImage logo(120, 80, QImage::Format_RGB32);
    logo.fill(QColor(0x20, 0x50, 0x90));
    QBuffer bytes(&datos.Logo);
    bytes.open(QIODevice::WriteOnly);
    logo.save(&bytes, "PNG");
    datos.Titulo = u"Reporte Errores"_s;
    datos.Definicion = u"Liquidación de marzo de 2024"_s;
    datos.Programa = u"KFERROX"_s;
    datos.Usuario = u"ADMIN"_s;
    for (int i = 1; i <= lineas; ++i)
        datos.ErroresCliente.append(u"<b>%1:</b>  Empleado %1 sin cuenta bancaria"_s.arg(i));
    datos.ErroresServidor.append(u"<b>13:</b>  Falla del servidor\r\nsegunda línea de la fila"_s);
    return datos;
}

QString TextoPdf(const QString &pdf)
{
    QProcess proceso;
    proceso.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    if (!proceso.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(proceso.readAllStandardOutput());
}

TEST(RptErrores, RendersToPdfWithItsBandsAndPages)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    TRptErrores reporte(Datos(80));
    reporte.SetMomento(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    const QString pdf = dir.filePath(u"errores.pdf"_s);
    QString error;
    ASSERT_TRUE(reporte.GuardarPdf(pdf, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(pdf + u".part"_s));
    const QString texto = TextoPdf(pdf);
    for (const QString &esperado :
         {u"INDUSTRIAS ANDINAS S.A."_s, u"NIT: 890.900.123-4"_s, u"Reporte Errores"_s,
          u"Liquidación de marzo de 2024"_s, u"Página: 1"_s, u"Página: 2"_s, u"Fecha: 05/03/2024"_s,
          u"Hora: 14:07:09"_s, u"1: Empleado 1 sin cuenta"_s, u"80: Empleado 80 sin cuenta"_s,
          u"13: Falla del servidor"_s, u"segunda línea de la fila"_s, u"Usuario: ADMIN"_s,
          u"ZelnoR: KFERROX"_s})
        EXPECT_TRUE(texto.contains(esperado)) << esperado.toStdString() << "\n"
                                              << texto.left(3000).toStdString();
    EXPECT_FALSE(texto.contains(u"<b>"_s)) << "tags printed as text";
    EXPECT_EQ(texto.count(u'\f'), texto.count(u"Página:"_s)) << "every page has its header";
}

TEST(RptErrores, OddLinesAreShaded)
{
    QPrinter impresora(QPrinter::ScreenResolution);
    TRptErrores::ConfigurarImpresora(impresora);
    EXPECT_EQ(impresora.pageLayout().pageSize().id(), QPageSize::Letter);
    EXPECT_EQ(impresora.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
    EXPECT_EQ(TRptErrores::ColorBanda().rgb() & 0xFFFFFF, 15329769u);
}

TEST(RptErrores, APdfThatCannotBeWrittenIsReported)
{
    TRptErrores reporte(Datos(2));
    QString error;
    EXPECT_FALSE(reporte.GuardarPdf(u"/nonexistent-folder/errores.pdf"_s, &error));
    EXPECT_TRUE(error.contains(u"/nonexistent-folder/errores.pdf"_s)) << error.toStdString();
}

TEST(RptErrores, PreviewSavesAPdf)
{
    QTemporaryDir dir;
    test::ScriptedUi ui;
    const QString pdf = dir.filePath(u"desde-vista.pdf"_s);
    ui.AnswerSave(pdf);
    bool vista = false;
    ui.AnswerModal([&](QObject *ventana) {
        auto *dialogo = qobject_cast<QPrintPreviewDialog *>(ventana);
        vista = dialogo != nullptr;
        if (!dialogo)
            return ModalResult::Cancel;
        dialogo->resize(900, 700);
        dialogo->show();
        QApplication::processEvents();
        if (const QByteArray carpeta = qgetenv("KFERROX_SCREENSHOTS"); !carpeta.isEmpty())
            dialogo->grab().save(QString::fromLocal8Bit(carpeta) + u"/rpterrores-preview.png"_s);
        auto *guardar = dialogo->findChild<QAction *>(u"ActGuardarPdf"_s);
        EXPECT_NE(guardar, nullptr);
        if (guardar)
            guardar->trigger();
        return ModalResult::Cancel;
    });
    TVistaPreviaRptErrores::Mostrar(Datos(5), nullptr, ui);
    EXPECT_TRUE(vista);
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(ui.AllAnswered());
    EXPECT_EQ(ui.History().at(1).Options.Title, u"ZelnoR - Guardar Reporte "_s);
}

} // namespace
} // namespace kferrox
