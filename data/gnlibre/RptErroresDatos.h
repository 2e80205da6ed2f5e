#pragma once
// What the error report prints: the company heading, the report's title and definition, the
// program and user of the footer, and the two lists of log texts (the run's in-memory list
// and the rows the server keeps). The texts carry HTML tags ("<b>code:</b>  message").

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kferrox {

struct TDatosRptErrores {
    QString NomEmpr;
    QString NitEmpr;
    QByteArray Logo; // BMP_REPO: an image file's bytes, empty for none
    QString Titulo;
    QString Definicion;
    QString Programa;
    QString Usuario;
    QStringList ErroresCliente;
    QStringList ErroresServidor;
};

} // namespace kferrox
