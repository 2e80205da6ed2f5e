#include "components/notas/CorreoNota.h"

#include "core/IniSection.h"
#include "core/ZelnorHome.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace kferrox::notas {

using namespace Qt::StringLiterals;

namespace {

bool EsSi(const QString &value)
{
    // Only the single letter counts: " s " is true, "SI" is false.
    return value.trimmed().compare(u"S"_s, Qt::CaseInsensitive) == 0;
}

} // namespace

QString TConfigCorreo::ArchivoTextos()
{
    return ZelnorPath(u"C:\\ZELNOR\\Version\\Textos.ini"_s);
}

TConfigCorreo TConfigCorreo::Leer(const QString &archivo)
{
    const QHash<QString, QString> valores = ReadIniSection(archivo, u"CORREO"_s);
    TConfigCorreo config;
    config.Servidor = valores.value(u"SERVIDOR"_s);
    config.Puerto = valores.value(u"PORT"_s).toInt();
    config.UsaSSL = EsSi(valores.value(u"USEASSL"_s, u"N"_s));
    config.UsaExchange = EsSi(valores.value(u"USEAEXCHANGE"_s, u"N"_s));
    config.UsaTLS = EsSi(valores.value(u"USETLS"_s, u"N"_s));
    config.UsaGmail = EsSi(valores.value(u"USAGMAIL"_s, u"N"_s));
    config.ArchivoCA = valores.value(u"CAFILE"_s);
    return config;
}

QString CuerpoNota(const TNotaCorreo &nota)
{
    QStringList lineas;
    if (!nota.FechaAlerta.isEmpty())
        lineas << u"Fecha: "_s + nota.FechaAlerta;
    if (!nota.Prioridad.isEmpty())
        lineas << u"Prioridad: "_s + nota.Prioridad;
    lineas << QString();
    // Numbers follow the position, not the count printed: "a", "", "c" gives "1: a" and "3: c".
    // The note's text is substituted last, so a "%1" typed in it stays as it is.
    for (qsizetype i = 0; i < nota.Lineas.size(); ++i)
        if (!nota.Lineas[i].trimmed().isEmpty())
            lineas << u"%1: %2"_s.arg(i + 1).arg(nota.Lineas[i].trimmed());
    if (!nota.Texto.isEmpty()) {
        lineas << u"Texto: "_s;
        // The free text keeps its own lines, each ended the mail's way.
        QString texto = nota.Texto;
        // CR LF is replaced before lone CR, otherwise one line end would become two.
        texto.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
        lineas << texto.split(u'\n');
    }
    for (const TAdjuntoCorreo &archivo : nota.Archivos) {
        lineas << u"Archivo: "_s + QFileInfo(archivo.Ruta).fileName();
        lineas << archivo.Descripcion;
    }
    return lineas.join(u"\r\n"_s) + u"\r\n"_s;
}

} // namespace kferrox::notas
