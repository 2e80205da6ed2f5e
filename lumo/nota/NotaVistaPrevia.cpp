#include "lumo/nota/NotaVistaPrevia.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTextDocument>
#include <QToolBar>

namespace kferrox::lumo {

using namespace Qt::StringLiterals;

namespace {

void Preparar(QPrinter &printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The document keeps its own margin of 2 cm on every side.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace

bool GuardarPdf(const QTextDocument &documento, const QString &archivo)
{
    QPrinter printer(QPrinter::HighResolution);
    Preparar(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(archivo);
    documento.print(&printer);
    return QFileInfo(archivo).size() > 0;
}

void MostrarVistaPrevia(QWidget *parent, const QTextDocument &documento, const QString &titulo)
{
    QPrinter printer(QPrinter::HighResolution);
    Preparar(printer);
    printer.setDocName(titulo);
    QPrintPreviewDialog vista(&printer, parent);
    vista.setObjectName(u"DlgVistaPreviaNota"_s);
    vista.setWindowTitle(u"Vista previa: "_s + titulo);
    vista.resize(900, 700);
    QObject::connect(&vista, &QPrintPreviewDialog::paintRequested, &vista,
                     [&documento](QPrinter *destino) { documento.print(destino); });
    if (auto *barra = vista.findChild<QToolBar *>()) {
        barra->addSeparator();
        QAction *pdf = barra->addAction(u"Guardar PDF"_s);
        pdf->setObjectName(u"ActGuardarPdf"_s);
        pdf->setToolTip(u"Guardar la nota como archivo PDF"_s);
        QObject::connect(pdf, &QAction::triggered, &vista, [&] {
            const QString inicio = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                       .filePath(titulo + u".pdf"_s);
            QString archivo = QFileDialog::getSaveFileName(&vista, u"Guardar la nota como PDF"_s, inicio,
                                                           u"Documento PDF (*.pdf)"_s);
            if (archivo.isEmpty())
                return;
            if (!archivo.endsWith(u".pdf"_s, Qt::CaseInsensitive))
                archivo += u".pdf"_s;
            if (!GuardarPdf(documento, archivo))
                QMessageBox::warning(
                    &vista, vista.windowTitle(),
                    u"No se pudo escribir %1. Elija una carpeta en la que pueda escribir."_s.arg(archivo));
        });
    }
    vista.exec();
}

} // namespace kferrox::lumo
