/*
 * Reads the notes to print through the server the module lends and lays them out as HTML in a
 * QTextDocument. LeerNotas binds the parameters of the notes query by name, then runs two more
 * queries for each note it keeps, one for files and one for employees. Each query goes through
 * Consultar, which throws when no data comes back. ComponerInforme reads no data source: it turns
 * the collected records into one HTML string, escaping the texts of the notes and the request on
 * the way.
 */
#include "lumo/nota/NotaInforme.h"

#include "core/Errors.h"
#include "core/TDateTime.h"
#include "data/dataset/TClientDataSet.h"
#include "host/LumoStrings.h"

#include <QRegularExpression>
#include <QTextDocument>

namespace kferrox::lumo {

using namespace Qt::StringLiterals;

namespace {

// The value travels as text whatever its type, and Tipo says what it stands for: note 42 goes as
// "42" with LUMO_PARAM_ENTERO.
struct Parametro {
    QString Nombre;
    QString Valor;
    int32_t Tipo = LUMO_PARAM_TEXTO;
};

// The rows of a query run by the module, in a dataset of our own.
void Consultar(const LumoNotaServidor &servidor, TClientDataSet &destino, const QString &provider,
               const QString &sql, const QList<Parametro> &parametros)
{
    if (!servidor.AbrirConsulta)
        throw Exception(u"El módulo no prestó su servidor de aplicaciones para imprimir la nota."_s);
    // The entries are bare pointers into the strings of parametros, which must stay alive and
    // unchanged until AbrirConsulta returns.
    QList<LumoNotaParametro> crudos;
    for (const Parametro &p : parametros)
        crudos.append({reinterpret_cast<const LumoWChar *>(p.Nombre.utf16()),
                       reinterpret_cast<const LumoWChar *>(p.Valor.utf16()), p.Tipo});
    LumoBStr error = nullptr;
    LumoBStr datos = servidor.AbrirConsulta(
        servidor.context, reinterpret_cast<const LumoWChar *>(provider.utf16()),
        reinterpret_cast<const LumoWChar *>(sql.utf16()), crudos.constData(), int32_t(crudos.size()), &error);
    // A null result means failure, with the reason in error. The reason is copied into a QString
    // before its buffer is released, because the exception still needs it.
    if (!datos) {
        const QString razon = FromCounted(error);
        FreeCounted(error);
        throw Exception(u"No se pudieron leer las notas para imprimir: "_s + razon);
    }
    const QString xml = FromCounted(datos);
    FreeCounted(datos);
    destino.SetXMLData(xml);
}

// A column the query does not return reads as empty text, just like a blank one, so the note still
// prints without it.
QString Campo(TDataSet &d, const QString &nombre)
{
    const TField *f = d.FindField(nombre);
    return f ? f->AsString().trimmed() : QString();
}

QString Fecha(TDataSet &d, const QString &nombre)
{
    const TField *f = d.FindField(nombre);
    // A missing or null date prints as nothing instead of being converted into some default day.
    return f && !f->IsNull() ? DateTimeToStr(f->AsDateTime()) : QString();
}

// The parameters of the notes query, named as the notes window names them.
QList<Parametro> ParametrosNotas(const QString &sql, const TPedidoImpresion &pedido, int rmtNota)
{
    // A name has to start with a letter or an underscore, so the ":30" of a time such as '12:30'
    // is not taken for a parameter.
    static const QRegularExpression nombre(u":([A-Za-z_][A-Za-z0-9_]*)"_s);
    QList<Parametro> parametros;
    QStringList vistos;
    for (auto it = nombre.globalMatch(sql); it.hasNext();) {
        const QString n = it.next().captured(1);
        // A parameter used several times is sent once, under its first spelling; :for_nota and
        // :FOR_NOTA count as the same one.
        if (vistos.contains(n, Qt::CaseInsensitive))
            continue;
        vistos << n;
        const QString clave = n.toUpper();
        // Only the ending of the name decides, so PST_FOR_NOTA and FOR_NOTA both receive the form.
        // A name that matches no ending throws before the query is run, so the server never gets a
        // parameter without a value.
        if (clave.endsWith(u"FOR_NOTA"_s))
            parametros.append({n, pedido.Forma.toUpper()});
        else if (clave.endsWith(u"USU_NOTA"_s))
            parametros.append({n, pedido.Usuario.toUpper()});
        else if (clave.endsWith(u"CAM_NOTA"_s))
            parametros.append({n, pedido.Campo.toUpper()});
        else if (clave.endsWith(u"CON_CAMP"_s))
            parametros.append({n, pedido.Tema.toUpper()});
        else if (clave.endsWith(u"TIP_ALER"_s))
            parametros.append({n, u"G"_s});
        else if (clave.endsWith(u"RMT_NOTA"_s))
            parametros.append({n, QString::number(rmtNota), LUMO_PARAM_ENTERO});
        else
            throw Exception(
                u"La consulta de notas tiene el parámetro :%1, que la impresión no conoce."_s.arg(n));
    }
    return parametros;
}

QString Escapar(const QString &texto)
{
    return texto.toHtmlEscaped();
}

QString SiNo(bool valor)
{
    return valor ? u"Sí"_s : u"No"_s;
}

// An unknown code gives empty text, which leaves the priority row with its label and no value.
QString NombrePrioridad(const QString &codigo)
{
    if (codigo == u"0"_s)
        return u"Alta"_s;
    if (codigo == u"1"_s)
        return u"Media"_s;
    if (codigo == u"2"_s)
        return u"Baja"_s;
    return QString();
}

QString Fila(const QString &etiqueta, const QString &valor)
{
    // Both texts are put in by one arg() call, so a "%2" typed in a note is not mistaken for a
    // place to fill.
    return u"<tr><td class='etiqueta'>%1</td><td>%2</td></tr>"_s.arg(Escapar(etiqueta), Escapar(valor));
}

// Each row has two cells, so titulos should hold two headings. Without rows, the vacia text takes
// the place of the whole table, headings included.
QString Tabla(const QStringList &titulos, const QList<QPair<QString, QString>> &filas, const QString &vacia)
{
    if (filas.isEmpty())
        return u"<p class='vacio'>%1</p>"_s.arg(Escapar(vacia));
    QString html = u"<table class='lista' width='100%' cellspacing='0' cellpadding='4'><tr>"_s;
    for (const QString &t : titulos)
        html += u"<th align='left'>%1</th>"_s.arg(Escapar(t));
    html += u"</tr>"_s;
    for (const auto &[a, b] : filas)
        html += u"<tr><td>%1</td><td>%2</td></tr>"_s.arg(Escapar(a), Escapar(b));
    return html + u"</table>"_s;
}

} // namespace

QList<TNotaImpresa> LeerNotas(const LumoNotaServidor &servidor, const TPedidoImpresion &pedido)
{
    // The structure states its own size, so a module whose structure ends before rmtNota is not
    // read past its end. If the field sat at offset 24, size would have to be at least 28. The
    // fallback 0 means that no single note was chosen.
    const int rmtNota =
        servidor.size >= offsetof(LumoNotaServidor, rmtNota) + sizeof(int32_t) ? servidor.rmtNota : 0;
    TClientDataSet notas;
    notas.SetName(u"QryNotasImpresion"_s);
    Consultar(servidor, notas, u"DtsPGnNotas"_s, pedido.CommandText,
              ParametrosNotas(pedido.CommandText, pedido, rmtNota));

    QList<TNotaImpresa> resultado;
    for (notas.First(); !notas.Eof(); notas.Next()) {
        TNotaImpresa nota;
        nota.Numero = notas.FieldByName(u"RMT_NOTA"_s).AsInteger();
        // The query may have no RMT_NOTA parameter to narrow it, so the choice is applied again to
        // the rows. With rmtNota 7, notes 6 and 8 are skipped before their detail queries run;
        // with 0, each row is kept.
        if (rmtNota > 0 && nota.Numero != rmtNota)
            continue;
        nota.Forma = Campo(notas, u"FOR_NOTA"_s);
        nota.Tema = Campo(notas, u"TEM_NOTA"_s);
        nota.Tipo = Campo(notas, u"TIP_ALER"_s);
        nota.Autor = Campo(notas, u"USU_NOTA"_s);
        nota.UsuarioAlterno = Campo(notas, u"USU_ALTE"_s);
        nota.Campo = Campo(notas, u"CAM_NOTA"_s);
        nota.Valor = Campo(notas, u"CON_CAMP"_s);
        nota.FechaNota = Fecha(notas, u"FEC_NOTA"_s);
        // Only "S" counts as yes; an empty or missing column reads as no, here and in the two
        // flags below.
        nota.Alerta = Campo(notas, u"ALE_NOTA"_s) == u"S"_s;
        nota.FechaAlerta = Fecha(notas, u"FEC_ALER"_s);
        nota.Prioridad = Campo(notas, u"PRI_ALER"_s);
        nota.Cumplida = Campo(notas, u"CUM_ALER"_s) == u"S"_s;
        nota.Correo = Campo(notas, u"COR_ALER"_s) == u"S"_s;
        // Reads DES_NOT1 to DES_NOT5. Blank lines are kept, so index 0 is always DES_NOT1;
        // ComponerInforme leaves them out later.
        for (int i = 1; i <= 5; ++i)
            nota.Lineas << Campo(notas, u"DES_NOT%1"_s.arg(i));
        // Read without Campo, which would trim it: the indents and blank lines at the edges of the
        // free text are kept for the report.
        const TField *texto = notas.FindField(u"LIT_NOTA"_s);
        nota.Texto = texto ? texto->AsString() : QString();

        TClientDataSet detalle;
        detalle.SetName(u"QryDetalleImpresion"_s);
        Consultar(servidor, detalle, u"DtsPTemporal"_s,
                  u" SELECT RUT_FILE, DES_FILE FROM GN_NFILE WHERE UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA "
                  "AND RMT_NOTA = :PIN_RMT_NOTA ORDER BY RUT_FILE "_s,
                  {{u"PST_FOR_NOTA"_s, nota.Forma.toUpper()},
                   {u"PIN_RMT_NOTA"_s, QString::number(nota.Numero), LUMO_PARAM_ENTERO}});
        // The files are copied out here because the next query loads its rows into the same
        // dataset.
        for (detalle.First(); !detalle.Eof(); detalle.Next())
            nota.Archivos.append({Campo(detalle, u"RUT_FILE"_s), Campo(detalle, u"DES_FILE"_s)});
        Consultar(
            servidor, detalle, u"DtsPTemporal"_s,
            u" SELECT a.COD_EMPL, b.APE_EMPL, b.NOM_EMPL FROM GN_CONOT a LEFT JOIN BI_EMPLE b "
            "ON b.COD_EMPR = a.COD_EMPR AND b.COD_EMPL = a.COD_EMPL WHERE a.FOR_NOTA = :FOR_NOTA "
            "AND a.RMT_NOTA = :RMT_NOTA ORDER BY a.COD_EMPL "_s,
            {{u"FOR_NOTA"_s, nota.Forma}, {u"RMT_NOTA"_s, QString::number(nota.Numero), LUMO_PARAM_ENTERO}});
        // Format 'f' without decimals keeps a long code in plain digits: 1234567890 prints as
        // such, not as 1.23457e+09. The LEFT JOIN keeps links that have no employee row; for
        // those, the lone space between surname and name is trimmed to an empty name.
        for (detalle.First(); !detalle.Eof(); detalle.Next())
            nota.Empleados.append(
                {QString::number(detalle.FieldByName(u"COD_EMPL"_s).AsFloat(), 'f', 0),
                 QString(Campo(detalle, u"APE_EMPL"_s) + u' ' + Campo(detalle, u"NOM_EMPL"_s)).trimmed()});
        resultado.append(nota);
    }
    return resultado;
}

void ComponerInforme(QTextDocument &documento, const QList<TNotaImpresa> &notas,
                     const TPedidoImpresion &pedido)
{
    QString html = u"<html><head><style>"
                   "body { font-family: 'Liberation Sans', 'DejaVu Sans', sans-serif; font-size: 10pt; }"
                   "h1 { font-size: 16pt; color: #23364a; margin-bottom: 2px; }"
                   "h2 { font-size: 11pt; color: #23364a; margin-top: 14px; margin-bottom: 4px; }"
                   "p.origen { color: #5b6b7b; margin-top: 0px; }"
                   "td.etiqueta { color: #5b6b7b; padding-right: 16px; }"
                   "table.lista th { background-color: #e3e9ef; }"
                   "p.vacio { color: #8a96a3; font-style: italic; }"
                   "p.pie { color: #8a96a3; font-size: 8pt; }"
                   "</style></head><body>"_s;
    if (notas.isEmpty())
        html += u"<h1>Notas</h1><p class='vacio'>No hay notas que imprimir.</p>"_s;
    for (qsizetype i = 0; i < notas.size(); ++i) {
        const TNotaImpresa &n = notas[i];
        // The break goes before each note but the first, so three notes get two breaks and the
        // report does not open with a blank page.
        if (i > 0)
            html += u"<hr style='page-break-before: always'/>"_s;
        html += u"<h1>Nota %1: %2</h1>"_s.arg(n.Numero).arg(Escapar(n.Tema));
        QString origen = u"Ventana "_s + n.Forma;
        // A note tied to a field adds it to the origin, as in "Ventana F · campo C = 10". The line
        // is escaped once, as a whole, so the parts must be added raw.
        if (!n.Campo.isEmpty())
            origen += u" · campo "_s + n.Campo + u" = "_s + n.Valor;
        html += u"<p class='origen'>%1</p>"_s.arg(Escapar(origen));

        html += u"<table cellspacing='0' cellpadding='2'>"_s;
        // Any type other than "G", an empty one included, is shown as "Usuario".
        html += Fila(u"Tipo"_s, n.Tipo == u"G"_s ? u"Genérica"_s : u"Usuario"_s);
        html += Fila(u"Autor"_s, n.Autor);
        html += Fila(u"Usuario alterno"_s, n.UsuarioAlterno);
        html += Fila(u"Fecha Nota"_s, n.FechaNota);
        html += Fila(u"Alerta"_s, SiNo(n.Alerta));
        // The date, priority and other alert rows appear only when the alert is on, whatever those
        // columns hold.
        if (n.Alerta) {
            html += Fila(u"Fecha Alerta"_s, n.FechaAlerta);
            html += Fila(u"Prioridad Alerta"_s, NombrePrioridad(n.Prioridad));
            html += Fila(u"Cumplida"_s, SiNo(n.Cumplida));
            html += Fila(u"Correo"_s, SiNo(n.Correo));
        }
        html += u"</table>"_s;

        QStringList lineas;
        for (qsizetype j = 0; j < n.Lineas.size(); ++j)
            if (!n.Lineas[j].isEmpty())
                lineas << u"<li>%1</li>"_s.arg(Escapar(n.Lineas[j]));
        if (!lineas.isEmpty())
            html += u"<h2>Nota</h2><ul>"_s + lineas.join(QString()) + u"</ul>"_s;
        // Trimming only decides whether the section appears. The text itself goes in untrimmed,
        // and pre-wrap keeps its line breaks and spaces.
        if (!n.Texto.trimmed().isEmpty())
            html += u"<h2>Texto</h2><p style='white-space: pre-wrap'>%1</p>"_s.arg(Escapar(n.Texto));
        html += u"<h2>Archivos</h2>"_s +
                Tabla({u"Archivo"_s, u"Descripción"_s}, n.Archivos, u"La nota no tiene archivos."_s);
        html += u"<h2>Empleados</h2>"_s + Tabla({u"Identificación"_s, u"Nombre Empleado"_s}, n.Empleados,
                                                u"La nota no tiene empleados vinculados."_s);
    }
    // Stands outside the loop, so it appears once, after the last note, and also when there are
    // none. The time is that of composing the report, not of sending it to a printer.
    html += u"<p class='pie'>Impreso por %1 el %2</p></body></html>"_s.arg(
        Escapar(pedido.Usuario), Escapar(DateTimeToStr(TDateTime::Now())));
    documento.setHtml(html);
}

} // namespace kferrox::lumo
