#pragma once
// A real report for the preview tests: the error report of a run with `lineas` messages
// (80 fill two Letter pages), and its PDF read back with pdftotext.

#include "data/gnlibre/RptErroresDatos.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

namespace kferrox::test {

inline TDatosRptErrores DatosErrores(int lineas)
{
    using namespace Qt::StringLiterals;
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

inline bool HayPdfToText()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The text of a PDF file, pages separated by form feeds; empty when it cannot be read.
inline QString TextoPdf(const QString &pdf)
{
    QProcess proceso;
    proceso.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!proceso.waitForFinished(30000) || proceso.exitCode() != 0) {
        proceso.kill();
        proceso.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(proceso.readAllStandardOutput());
}

} // namespace kferrox::test
