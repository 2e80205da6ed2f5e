/*
 * Keeps the saved queries of a window as UTF-8 text files, in one folder per window class. Leer
 * turns a file into a TArchivoKqb and Escribir turns one back into text; listing, saving and
 * loading go through that pair, with paths built by Ruta. The cleaned class name is the only
 * state, so calls see the folder as it is on disk at that moment. Loading can also write, because
 * Cargar saves the values it had to bring up to date.
 */
#include "components/qbe/ConsultasQbe.h"

#include "components/qbe/AsignarSQL.h"
#include "core/Errors.h"
#include "core/ZelnorHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

const QString kExtension = u".kqb"_s;

// The file holds one entry per line, so a break inside a value would begin a line of its own that
// Leer refuses or takes for another entry. A run of breaks becomes a single space: "a\r\nb" gives
// "a b".
QString SinSaltos(const QString &texto)
{
    static const QRegularExpression kSaltos(u"[\\r\\n]+"_s);
    return QString(texto).replace(kSaltos, u" "_s);
}

bool TieneSaltos(const QString &texto)
{
    return texto.contains(u'\r') || texto.contains(u'\n');
}

// Keeps only letters, digits and underscores of a class name, so it always names one folder.
QString ClaseSegura(const QString &clase)
{
    // Only the part after the last "::" counts: "ns::TVentas" gives "TVentas", so classes of that
    // name in two namespaces share a folder. A name with nothing usable left falls back to
    // "Ventana".
    QString limpia = clase.section(u"::"_s, -1);
    limpia.removeIf([](QChar c) { return !(c.isLetterOrNumber() || c == u'_'); });
    return limpia.isEmpty() ? u"Ventana"_s : limpia;
}

} // namespace

bool TArchivoKqb::Leer(const QString &ruta, TArchivoKqb &archivo, QString &error)
{
    archivo = TArchivoKqb();
    QFile file(ruta);
    if (!QFileInfo(ruta).isFile() || !file.open(QIODevice::ReadOnly)) {
        error = u"no se puede leer (%1)"_s.arg(file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString texto = utf8.decode(bytes);
    // Meaningful only after the conversion above, which is what runs the decoder. A zero byte is
    // valid UTF-8, hence its separate test.
    if (utf8.hasError() || bytes.contains('\0')) {
        error = u"no es un archivo de texto"_s;
        return false;
    }
    enum class TSeccion { Ninguna, Sql, Orden, Otra } seccion = TSeccion::Ninguna;
    bool haySecciones = false;
    const QStringList lineas = texto.split(u'\n');
    for (qsizetype i = 0; i < lineas.size(); ++i) {
        QString linea = lineas.at(i);
        if (linea.endsWith(u'\r'))
            linea.chop(1);
        const QString recortada = linea.trimmed();
        // Blank lines and ";" lines are not kept in the archive, nor are entries of unknown
        // sections, so a later Escribir drops them.
        if (recortada.isEmpty() || recortada.startsWith(u';'))
            continue;
        if (recortada.startsWith(u'[') && recortada.endsWith(u']')) {
            const QString nombre = recortada.mid(1, recortada.size() - 2).trimmed().toUpper();
            seccion = nombre == u"SQL"     ? TSeccion::Sql
                      : nombre == u"ORDER" ? TSeccion::Orden
                                           : TSeccion::Otra;
            haySecciones = haySecciones || seccion != TSeccion::Otra;
            continue;
        }
        // The first "=" divides the entry, so "FEC_INIC=>=5" has the value ">=5". A result of -1
        // (no sign) or 0 (no key) is refused, as is an entry before the first section header; one
        // in an unknown section must still have this form.
        const qsizetype igual = linea.indexOf(u'=');
        if (igual <= 0 || seccion == TSeccion::Ninguna) {
            error = u"la línea %1 no es una entrada de consulta"_s.arg(i + 1);
            return false;
        }
        const QString clave = linea.left(igual).trimmed();
        const QString valor = linea.mid(igual + 1);
        if (seccion == TSeccion::Sql) {
            archivo.Sql.append({clave, valor});
        } else if (seccion == TSeccion::Orden) {
            QString campo, direccion;
            if (!LeerOrden(valor.trimmed(), campo, direccion)) {
                error = u"la línea %1 no es un criterio de orden (CAMPO - ASC o CAMPO - DESC)"_s.arg(i + 1);
                return false;
            }
            // The key is ignored: position in the file gives the ordering, and Escribir numbers
            // the items again from 0.
            archivo.Orden.append(valor.trimmed());
        }
    }
    if (!haySecciones) {
        error = u"no tiene las secciones [SQL] ni [ORDER]"_s;
        return false;
    }
    return true;
}

bool TArchivoKqb::Escribir(const QString &ruta, QString &error) const
{
    QString texto = u"[SQL]\n"_s;
    for (const auto &[clave, valor] : Sql)
        texto += clave + u'=' + SinSaltos(valor) + u'\n';
    texto += u"\n[ORDER]\n"_s;
    for (qsizetype i = 0; i < Orden.size(); ++i)
        texto += QString::number(i) + u'=' + SinSaltos(Orden.at(i)) + u'\n';
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed write
    // leaves the former query intact.
    QSaveFile file(ruta);
    if (!file.open(QIODevice::WriteOnly) || file.write(texto.toUtf8()) < 0 || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

QString TArchivoKqb::Valor(const QString &campo) const
{
    // With repeated keys the first one wins. A missing key and an empty value give the same
    // answer.
    for (const auto &[clave, valor] : Sql)
        if (clave.compare(campo.trimmed(), Qt::CaseInsensitive) == 0)
            return valor;
    return QString();
}

TConsultasQbe::TConsultasQbe(const QString &pStClaseVentana) : FClase(ClaseSegura(pStClaseVentana)) {}

QString TConsultasQbe::Carpeta() const
{
    return ZelnorPath(u"c:\\Zelnor\\Consultas\\"_s + FClase);
}

QString TConsultasQbe::Ruta(const QString &pStNombre) const
{
    return QDir(Carpeta()).filePath(pStNombre + kExtension);
}

bool TConsultasQbe::NombreValido(const QString &pStNombre)
{
    const QString nombre = pStNombre.trimmed();
    if (nombre.isEmpty() || nombre == u"." || nombre == u"..")
        return false;
    for (const QChar c : nombre)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    return true;
}

TConsultasQbe::TListado TConsultasQbe::Listar() const
{
    TListado listado;
    const QDir carpeta(Carpeta());
    if (!carpeta.exists())
        return listado;
    // Every entry of the name is tried, so that one that cannot be read is reported, not skipped.
    for (const QFileInfo &info : carpeta.entryInfoList(
             {u"*"_s + kExtension}, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        TArchivoKqb archivo;
        QString error;
        if (!TArchivoKqb::Leer(info.filePath(), archivo, error)) {
            listado.Rechazos.append(
                u"La consulta guardada \"%1\" no se cargó: %2."_s.arg(info.filePath(), error));
            continue;
        }
        listado.Nombres.append(info.fileName().chopped(kExtension.size()));
    }
    return listado;
}

QString TConsultasQbe::NombreNuevo(int pInConsultas) const
{
    // With 3 queries the first try is SQL004, then SQL005 if that exists; a negative count starts
    // at SQL001, and past 999 the number simply gets longer. No file is created, so the name stays
    // free until a query is saved under it.
    for (int n = std::max(0, pInConsultas) + 1;; ++n) {
        const QString nombre = u"SQL%1"_s.arg(n, 3, 10, QChar(u'0'));
        if (!QFileInfo::exists(Ruta(nombre)))
            return nombre;
    }
}

void TConsultasQbe::Guardar(const QString &pStNombre, const TValoresKqb &pSql,
                            const QStringList &pOrden) const
{
    const QString ruta = Ruta(pStNombre);
    if (!QDir().mkpath(Carpeta()))
        throw EInOutError(u"No se pudo crear la carpeta de consultas \"%1\"."_s.arg(Carpeta()));
    TArchivoKqb archivo;
    for (const auto &[clave, valor] : pSql)
        archivo.Sql.append({clave, valor.trimmed()});
    // Items must have the form LeerOrden accepts, since Leer refuses the whole file over one that
    // does not.
    archivo.Orden = pOrden;
    QString error;
    if (!archivo.Escribir(ruta, error))
        throw EInOutError(u"No se pudo guardar la consulta \"%1\": %2."_s.arg(ruta, error));
}

TConsultaCargada TConsultasQbe::Cargar(const QString &pStNombre, const QList<TFilaQbe> &pFilas,
                                       const QString &pStFormatoFecha, QChar pChSeparador) const
{
    const QString ruta = Ruta(pStNombre);
    TArchivoKqb archivo;
    QString error;
    if (!TArchivoKqb::Leer(ruta, archivo, error))
        throw EInOutError(u"La consulta guardada \"%1\" no se cargó: %2."_s.arg(ruta, error));

    TConsultaCargada cargada;
    const auto escribir = [&](const QString &campo, const QString &valor) {
        for (auto &[clave, actual] : archivo.Sql)
            if (clave.compare(campo.trimmed(), Qt::CaseInsensitive) == 0)
                actual = valor;
        cargada.Reescrita = true;
    };
    for (const TFilaQbe &fila : pFilas) {
        QString valor = archivo.Valor(fila.Campo);
        // The last test leaves a value alone when it already is the current format, so such a file
        // is not rewritten at each load.
        if (fila.Tipo.trimmed().toUpper() == u"D" && TieneFormatoFecha(valor, pChSeparador) &&
            valor.trimmed() != pStFormatoFecha) {
            valor = pStFormatoFecha;
            escribir(fila.Campo, valor);
        }
        if (TieneSaltos(valor)) {
            valor = SinSaltos(valor);
            escribir(fila.Campo, valor);
        }
        // Appended even when empty, so that the list matches pFilas by position.
        cargada.Expresiones.append(valor);
    }
    cargada.Orden = archivo.Orden;
    // Written once, after the last row. Entries whose column has no row are still in the archive
    // and survive the rewrite.
    if (cargada.Reescrita && !archivo.Escribir(ruta, error))
        throw EInOutError(u"No se pudo actualizar la consulta \"%1\": %2."_s.arg(ruta, error));
    return cargada;
}

bool TConsultasQbe::Borrar(const QString &pStNombre) const
{
    return QFile::remove(Ruta(pStNombre));
}

void TConsultasQbe::Renombrar(const QString &pStNombre, const QString &pStNuevo) const
{
    const QString nuevo = pStNuevo.trimmed();
    if (!NombreValido(nuevo))
        throw EInOutError(
            u"\"%1\" no sirve como nombre de consulta: escriba un nombre sin \"/\" ni \"\\\"."_s.arg(
                pStNuevo));
    const QString origen = Ruta(pStNombre);
    const QString destino = Ruta(nuevo);
    // Giving the query its present name ends here too, because origin and destination are then the
    // same file.
    if (QFileInfo::exists(destino))
        throw EInOutError(u"No se pudo renombrar la consulta: ya existe \"%1\"."_s.arg(destino));
    if (!QFile::rename(origen, destino))
        throw EInOutError(u"No se pudo renombrar la consulta \"%1\" a \"%2\"."_s.arg(origen, destino));
}

} // namespace kferrox
