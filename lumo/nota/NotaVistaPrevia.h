#pragma once
// The print preview of libLumoNota: Qt's preview with the printer dialog, plus a button that
// saves the document as a PDF file.

#include <QString>

class QTextDocument;
class QWidget;

namespace kferrox::lumo {

// Writes the document as a PDF file (A4); false when the file cannot be written.
bool GuardarPdf(const QTextDocument &documento, const QString &archivo);

// Modal; returns when the user closes it. The dialog is named "DlgVistaPreviaNota".
void MostrarVistaPrevia(QWidget *parent, const QTextDocument &documento, const QString &titulo);

} // namespace kferrox::lumo
