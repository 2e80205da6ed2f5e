#pragma once
// The e-mail of a note: the mail settings of section CORREO of Textos.ini, and the message
// built from the note (subject, sender, body lines, attachments).

#include <QList>
#include <QString>
#include <QStringList>

namespace kferrox::notas {

struct TConfigCorreo {
    QString Servidor;
    int Puerto = 0;
    bool UsaSSL = false;      // USEASSL: TLS from the first byte
    bool UsaExchange = false; // USEAEXCHANGE: no authentication
    bool UsaTLS = false;      // USETLS: STARTTLS after connecting
    bool UsaGmail = false;    // USAGMAIL: read, no effect
    // CAFILE: roots to trust besides the system's (a company's own mail server certificate).
    QString ArchivoCA;

    // The settings file "C:\ZELNOR\Version\Textos.ini" under the settings root.
    static QString ArchivoTextos();
    // Section and keys are matched without regard to case; a missing file gives the defaults.
    static TConfigCorreo Leer(const QString &archivo);
};

struct TAdjuntoCorreo {
    QString Ruta;
    QString Descripcion;
};

struct TNotaCorreo {
    QString Tema;
    QString FechaAlerta; // as text; empty when not set
    QString Prioridad;   // the priority's text; empty when none is selected
    QStringList Lineas;  // the five note lines
    QString Texto;
    QList<TAdjuntoCorreo> Archivos;
};

struct TMensajeCorreo {
    QString Asunto;
    QString RemitenteCuenta;
    QString RemitenteNombre;
    QString Destinatario; // empty: none
    QString Cuerpo;       // lines ended by CR LF
    QList<TAdjuntoCorreo> Adjuntos;
};

// The body: "Fecha: ", "Prioridad: ", an empty line, "1: " to "5: " for the lines that are not
// empty, "Texto: " and the free text, then "Archivo: " with each file's name and its description.
QString CuerpoNota(const TNotaCorreo &nota);

} // namespace kferrox::notas
