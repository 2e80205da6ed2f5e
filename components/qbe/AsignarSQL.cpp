#include "components/qbe/AsignarSQL.h"

#include <QRegularExpression>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The closing parenthesis must end the text, while other text may stand before the word. The dot
// also matches line breaks, so an expression may span several lines.
const QRegularExpression &PatronExpr()
{
    static const QRegularExpression kPatron(u"\\bexpr\\b\\s*\\(.*\\)$"_s,
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    return kPatron;
}

// Takes the word and the blanks after it but leaves the parentheses: EXPR (A > 1) becomes (A > 1).
const QRegularExpression &PalabraExpr()
{
    static const QRegularExpression kPalabra(u"\\bexpr\\b\\s*"_s, QRegularExpression::CaseInsensitiveOption);
    return kPalabra;
}

// A text row that begins with in, = or <> carries its own operator. "in" must be a word of
// its own, so that a name such as Ines is still searched for.
bool EsExpresionOperador(const QString &texto)
{
    // Matches "in (1,2)" and "<> 3", but not "> 3", which is searched for as text.
    static const QRegularExpression kOperador(u"^\\s*(?:in\\b|=|<>)+\\s*.*$"_s,
                                              QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::DotMatchesEverythingOption);
    return kOperador.match(texto).hasMatch();
}

// EXPR passes raw SQL; it is refused when it would run a statement of its own.
bool ExprPeligrosa(const QString &mayusculas)
{
    // The comparison is case-sensitive, so the argument must already be in upper case.
    static const QStringList kPalabras{u"SELECT"_s, u"INSERT"_s, u"DELETE"_s, u"UPDATE"_s,
                                       u"CREATE"_s, u"ALTER"_s,  u"MODIFY"_s, u"DROP"_s};
    if (!mayusculas.contains(u"EXPR"_s))
        return false;
    for (const QString &palabra : kPalabras)
        if (mayusculas.contains(palabra))
            return true;
    return false;
}

// Doubles inner quotes to form an SQL literal: O'Neil becomes 'O''Neil'. The parameter is a copy,
// so the caller's text is unchanged.
QString Comillas(QString texto)
{
    return u'\'' + texto.replace(u'\'', u"''"_s) + u'\'';
}

// An empty string written as two quotes ("= ''", "''"): a pair touching no letter or digit.
// A doubled quote inside a value (O''BRIEN) stands for one quote and keeps the row.
bool TieneTextoVacio(const QString &texto)
{
    const auto palabra = [&](qsizetype i) {
        return i >= 0 && i < texto.size() && texto.at(i).isLetterOrNumber();
    };
    for (qsizetype i = 0; i < texto.size();) {
        if (texto.at(i) != u'\'') {
            ++i;
            continue;
        }
        qsizetype fin = i;
        while (fin < texto.size() && texto.at(fin) == u'\'')
            ++fin;
        if (fin - i == 2 && !palabra(i - 1) && !palabra(fin))
            return true;
        i = fin;
    }
    return false;
}

bool EmpiezaConDigito(const QString &texto)
{
    return !texto.isEmpty() && texto.at(0).isDigit();
}

} // namespace

bool TieneFormatoFecha(const QString &texto, QChar separador)
{
    // A written date holds digits; only the format itself is all letters and separators, so
    // a month name such as "mar", "may" or "dic" beside the separator is still a date.
    for (const QChar c : texto)
        if (c.isDigit())
            return false;
    const QString mayusculas = texto.toUpper();
    for (const QChar letra : {u'Y', u'M', u'D'}) {
        if (mayusculas.contains(QString(separador) + letra) ||
            mayusculas.contains(QString(letra) + separador))
            return true;
    }
    return false;
}

// Table T and field C give T.C. A field with a dot is returned as it is, a table such as "T." is
// used without adding another dot, and a blank table or a lone dot adds no prefix.
QString ColumnaQbe(const QString &tabla, const QString &campo)
{
    if (campo.contains(u'.'))
        return campo;
    QString prefijo;
    if (tabla.contains(u'.') && tabla.trimmed() != u".")
        prefijo = tabla;
    else if (!tabla.trimmed().isEmpty() && !tabla.contains(u'.'))
        prefijo = tabla + u'.';
    return prefijo + campo;
}

bool LeerOrden(const QString &item, QString &campo, QString &direccion)
{
    for (const QString &fin : {u" - ASC"_s, u" - DESC"_s}) {
        if (item.endsWith(fin)) {
            campo = item.left(item.size() - fin.size()).trimmed();
            // Skips the three characters " - ", so "NOMBRE - DESC" yields NOMBRE and DESC.
            direccion = fin.mid(3);
            return !campo.isEmpty();
        }
    }
    return false;
}

QString AsignarSQL(const QList<TFilaQbe> &filas, QList<TArCampos> &campos, const TComposicionQbe &opciones)
{
    QString sql;
    bool primera = true;
    const QString marcador = opciones.Marcador.trimmed().toUpper();
    for (qsizetype i = 0; i < filas.size(); ++i) {
        const TFilaQbe &fila = filas.at(i);
        if (i < campos.size())
            campos[i].lStValoCampo = fila.Texto;

        QString texto = fila.Texto;
        const QString mayusculas = texto.toUpper();
        if (ExprPeligrosa(mayusculas))
            texto.clear();
        const QString recortado = texto.trimmed();
        if (recortado.isEmpty() || recortado.toUpper() == marcador)
            continue;
        const QString tipo = fila.Tipo.trimmed().toUpper();
        const bool esExpr = PatronExpr().match(recortado).hasMatch();
        if (tipo == u"D" && TieneFormatoFecha(texto, opciones.SeparadorFecha))
            continue;
        if (tipo == u"S" && TieneTextoVacio(texto) && !mayusculas.contains(u"EXPR"_s))
            continue;
        if (tipo == u"M" && !esExpr && !texto.contains(u"NULL"_s) && recortado.toUpper().startsWith(u"IN "_s))
            continue;

        if (opciones.ClausWhere == 1 && primera)
            sql += u" where  "_s;
        else
            sql += u" and "_s;
        primera = false;

        const QString col = ColumnaQbe(opciones.Tabla, fila.Campo);
        if (esExpr) {
            sql += QString(recortado).remove(PalabraExpr());
        } else if (tipo == u"S") {
            if (texto.contains(u"NULL"_s))
                sql += u"(UPPER("_s + col + u") "_s + texto + u')';
            else if (EsExpresionOperador(recortado))
                sql += u'(' + col + u' ' + texto + u')';
            else
                sql += u"(UPPER("_s + col + u") like UPPER("_s + Comillas(texto) + u"))"_s;
        } else if (tipo == u"M") {
            if (texto.contains(u"NULL"_s))
                sql += u'(' + col + u' ' + texto + u')';
            else
                sql += u'(' + col + u" like "_s + Comillas(texto) + u')';
        } else if (!EmpiezaConDigito(recortado)) {
            sql += u'(' + col + u' ' + recortado + u')';
        } else if (tipo == u"D") {
            sql += u'(' + col + u" = "_s + Comillas(recortado) + u')';
        } else {
            sql += u'(' + col + u'=' + recortado + u')';
        }
    }

    QStringList orden;
    for (const QString &item : opciones.Orden) {
        QString campo, direccion;
        if (LeerOrden(item, campo, direccion))
            orden.append(ColumnaQbe(opciones.Tabla, campo) + u' ' + direccion);
    }
    if (!orden.isEmpty())
        sql += u" order by "_s + orden.join(u',');
    return sql;
}

} // namespace kferrox
