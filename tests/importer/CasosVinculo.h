#pragma once
// The files of one bulk load by program (BIEMPDO, company 1) that the importer window's linking
// and kferrox-import must judge alike: good files and one of each kind of refusal, each with the
// whole reason the clerk reads. Both the window's end-to-end test and the tool's test write
// these files and compare what each entry point answers with this table.

#include "docstore/MTOMDBStoreNativeObject.h"
#include "importer/DFerrox.h"
#include "tests/importer/FerroxServidores.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace kferrox::test {

struct CasoVinculo {
    enum class Preparacion {
        Ninguna,
        Escribiendose, // modified "now": a copy not finished yet
        EnAlmacen,     // its content already under the record's attachment in the store
    };
    QString Nombre; // %1: the employee
    QByteArray Bytes;
    Preparacion Prep = Preparacion::Ninguna;
    bool SegundaVez = false;    // the window links it in a second go, after the others
    bool SoloVentana = false;   // a second link of a file the window linked: the tool lists each file once
    QString Estado;             // at linking: "aceptado", "rechazado" or "duplicado"
    QString Motivo;             // %1: the employee, %2: the folder, %3: the GUID of the stored content
    bool FallaAlCargar = false; // accepted, but the test's store refuses it (too large)
    int Tipo = 0;
};

// One CSV line split at its commas, quoted fields unquoted (the report's own form).
inline QStringList CamposCsv(const QString &linea)
{
    QStringList campos;
    QString campo;
    bool entreComillas = false;
    for (qsizetype i = 0; i < linea.size(); ++i) {
        const QChar c = linea.at(i);
        if (entreComillas) {
            if (c == u'"' && i + 1 < linea.size() && linea.at(i + 1) == u'"') {
                campo += u'"';
                ++i;
            } else if (c == u'"') {
                entreComillas = false;
            } else {
                campo += c;
            }
        } else if (c == u'"') {
            entreComillas = true;
        } else if (c == u',') {
            campos.append(campo);
            campo.clear();
        } else {
            campo += c;
        }
    }
    campos.append(campo);
    return campos;
}

inline QByteArray PdfDePrueba(const QByteArray &cuerpo)
{
    return "%PDF-1.4\n" + cuerpo + "\ntrailer\n<<>>\n%%EOF\n";
}

inline QList<CasoVinculo> CasosVinculo()
{
    using namespace Qt::StringLiterals;
    using P = CasoVinculo::Preparacion;
    const QByteArray contrato = PdfDePrueba("contrato firmado");
    return {
        {u"%1_3_contrato.pdf"_s, contrato, P::Ninguna, false, false, u"aceptado"_s, {}, false, 3},
        {u"%1_2_hoja.pdf"_s,
         PdfDePrueba("hoja de vida"),
         P::Ninguna,
         false,
         false,
         u"aceptado"_s,
         {},
         false,
         2},
        {u"%1_3_vacio.pdf"_s,
         {},
         P::Ninguna,
         false,
         false,
         u"rechazado"_s,
         u"Rechazado: el archivo está vacío; cópielo o escanéelo de nuevo."_s,
         false,
         3},
        {u"%1_3_texto.pdf"_s, "esto es un texto, no un PDF", P::Ninguna, false, false, u"rechazado"_s,
         u"Rechazado: el nombre termina en \".pdf\" pero el contenido no es PDF; revise que el archivo no "
         u"esté "
         u"dañado o vuelva a escanearlo."_s,
         false, 3},
        {u"%1_3_cortado.pdf"_s, "%PDF-1.4\nsin su final", P::Ninguna, false, false, u"rechazado"_s,
         u"Rechazado: el PDF está incompleto (le falta su marca de fin); cópielo o escanéelo de nuevo."_s,
         false, 3},
        {u"%1_3_copia.pdf"_s, contrato, P::Ninguna, false, false, u"duplicado"_s,
         u"Duplicado: tiene el mismo contenido que %2/%1_3_contrato.pdf; se omite."_s, false, 3},
        {u"%1_99_raro.pdf"_s, PdfDePrueba("tipo que no existe"), P::Ninguna, false, false, u"rechazado"_s,
         u"Rechazado: el tipo de documento 99 no existe en la empresa 1; corrija el número en el nombre del "
         u"archivo."_s,
         false, 99},
        {u"%1_3_copiando.pdf"_s, PdfDePrueba("a medio copiar"), P::Escribiendose, false, false,
         u"rechazado"_s,
         u"Rechazado: el archivo se estaba escribiendo (cambió hace menos de un segundo); vuelva a ejecutar "
         u"cuando termine de copiarse."_s,
         false, 3},
        {u"%1_12_guardado.pdf"_s, PdfDePrueba("ya en el almacén"), P::EnAlmacen, false, false, u"duplicado"_s,
         u"Duplicado: el almacén ya guarda este contenido en el anexo %3 del registro; se omite."_s, false,
         12},
        {u"sin_dueno.pdf"_s, PdfDePrueba("sin dueño"), P::Ninguna, false, false, u"rechazado"_s,
         u"Rechazado: el nombre no sigue el patrón ID(#)_TIPO(#)_ANEXO.* (números enteros separados por "
         u"\"_\"); "
         u"renómbrelo, por ejemplo 1020304050_3_contrato.pdf."_s,
         false, -1},
        {u"%1_5_grande.pdf"_s,
         PdfDePrueba(QByteArray(FerroxServidores::MaxSizeBytes + 2048, 'g')),
         P::Ninguna,
         false,
         false,
         u"aceptado"_s,
         {},
         true,
         5},
        // The same content as a file linked before.
        {u"%1_3_otra_copia.pdf"_s, contrato, P::Ninguna, true, false, u"duplicado"_s,
         u"Duplicado: tiene el mismo contenido que %2/%1_3_contrato.pdf; se omite."_s, false, 3},
        // The same file linked again.
        {u"%1_3_contrato.pdf"_s, contrato, P::Ninguna, true, true, u"duplicado"_s,
         u"Duplicado: el archivo ya está vinculado a esta entrada; se omite."_s, false, 3},
    };
}

// Stores `bytes` as the attachment of the employee's document type and records its GUID in
// BI_EMPDO, as an earlier load would have; returns the GUID.
inline QString GuardarComoAnexo(const FerroxServidores &servidores, TDtmFerrox &dtm, double empleado,
                                int tipo, const QByteArray &bytes)
{
    using namespace Qt::StringLiterals;
    TMTOMDBStoreNativeObject cliente;
    cliente.SetURL(servidores.UrlDocStore());
    cliente.SetTICKET(servidores.Tiquete(1)); // a store without tickets ignores it
    cliente.DATA()->SetEMPRESA(1);
    cliente.DATA()->SetTABLA(u"BI_EMPDO"_s);
    cliente.DATA()->SetPROGRAMA(u"BIEMPDO"_s);
    cliente.DATA()->SetARCHIVO(u"anterior.pdf"_s);
    cliente.DATA()->SetTIPO(tipo);
    cliente.LoadFileOnNativeStorage(bytes);
    if (cliente.SALIDA()->CODIGO_SALIDA() != 0) {
        ADD_FAILURE() << "store: " << cliente.SALIDA()->DESCRIPCION_SALIDA().toStdString();
        return {};
    }
    const QString guid = cliente.SALIDA()->DESCRIPCION_SALIDA().trimmed();
    dtm.SetUsuario(u"ADMIN"_s);
    EXPECT_TRUE(dtm.AddRegistroBase(1, tipo, empleado, guid));
    return guid;
}

inline QString NombreCaso(const CasoVinculo &caso, qint64 empleado)
{
    return QString(caso.Nombre).replace(QStringLiteral("%1"), QString::number(empleado));
}

// Writes the case's file into `carpeta` (settled a minute ago, or being written now) and returns
// its path.
inline QString EscribirCaso(const CasoVinculo &caso, const QString &carpeta, qint64 empleado)
{
    const QString ruta = QDir(carpeta).filePath(NombreCaso(caso, empleado));
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(caso.Bytes) != caso.Bytes.size())
        ADD_FAILURE() << "cannot write " << ruta.toStdString();
    archivo.close();
    archivo.open(QIODevice::ReadWrite);
    archivo.setFileTime(
        QDateTime::currentDateTime().addSecs(caso.Prep == CasoVinculo::Preparacion::Escribiendose ? 30 : -60),
        QFileDevice::FileModificationTime);
    return ruta;
}

inline QString MotivoEsperado(const CasoVinculo &caso, qint64 empleado, const QString &carpeta,
                              const QString &guidGuardado)
{
    return caso.Motivo.isEmpty() ? QString()
                                 : QString(caso.Motivo)
                                       .replace(QStringLiteral("%1"), QString::number(empleado))
                                       .replace(QStringLiteral("%2"), carpeta)
                                       .replace(QStringLiteral("%3"), guidGuardado);
}

} // namespace kferrox::test
