/*
 * Builds the SQL text of a query by example as plain strings. ComponerKquery appends the company
 * condition and the dialog's tail to the base text. ComponerKqueryJoin cuts the base text into its
 * FROM and WHERE parts, adds NM_CONTR and BI_EMPLE with their join and filter conditions, and
 * reassembles the statement around them. CondicionFiltro and ListaIndicador supply the pieces, and
 * no call leaves state for the next.
 */
#include "components/qbe/QbeConsulta.h"

#include <QRegularExpression>
#include <QSet>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Doubles inner apostrophes so that the value stays one SQL literal: O'Neil becomes 'O''Neil'.
QString Comillas(QString texto)
{
    return u'\'' + texto.replace(u'\'', u"''"_s) + u'\'';
}

// The first table name after FROM in `parteFrom`.
QString PrimeraTabla(const QString &parteFrom)
{
    // The name ends at white space, a NUL or a comma, so FROM BI_EMPLE, NM_CONTR gives BI_EMPLE.
    // Without a match the result is empty.
    static const QRegularExpression kTabla(u"FROM[\\s\\x00]+([^\\s\\x00,]+)"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    return kTabla.match(parteFrom).captured(1);
}

// The dialog introduces its first condition with WHERE when the base text has none; the
// statements built here may already have one, so the tail's connective is made to fit.
QString AjustarConector(const QString &cola, bool hayWhere)
{
    // The closing \b keeps a longer word that merely begins with "and" or "where" from being cut.
    // A tail that opens with neither, such as ORDER BY, passes unchanged.
    static const QRegularExpression kConector(u"^\\s*(?:where|and)\\b"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    QString ajustada = cola;
    const QRegularExpressionMatch m = kConector.match(ajustada);
    if (m.hasMatch())
        ajustada.replace(0, m.capturedLength(), hayWhere ? u" and"_s : u" where"_s);
    return ajustada;
}

} // namespace

bool AplicaEmpresa(const QString &pStCodEmpr)
{
    const QString codigo = pStCodEmpr.trimmed();
    return !codigo.isEmpty() && codigo != u"0";
}

QString ComponerKquery(const QString &pStBase, const TAnalisisSQL &pAnalisis, const QString &pStCodEmpr,
                       int pInTag, const QString &pStConsulta)
{
    QString texto = pStBase.trimmed();
    if (AplicaEmpresa(pStCodEmpr)) {
        // With tag 0 and company 5, SELECT * FROM T becomes SELECT * FROM T WHERE COD_EMPR = 5. A
        // nonzero tag joins with AND, which relies on a WHERE in the base text.
        QString condicion = pInTag != 0 ? u" AND "_s : u" WHERE "_s;
        if (pAnalisis.FExJoin || pAnalisis.FExAlias)
            condicion += pAnalisis.GStTabEmpr + u".COD_EMPR = "_s;
        else
            condicion += u"COD_EMPR = "_s;
        condicion += pStCodEmpr.trimmed();
        texto = QString(texto + condicion.toUpper()).trimmed();
    }
    // The text before the tail ends trimmed, so the tail has to bring its own leading space.
    return texto + pStConsulta;
}

QString CondicionFiltro(const QString &pStTabla, const QString &pStColumna, const QString &pStValor)
{
    static const QSet<QString> kComoTexto{u"COD_CARG"_s, u"TIP_CONT"_s, u"TIP_SALA"_s, u"FOR_PAGO"_s,
                                          u"IDE_ARBO"_s, u"NOM_EMPL"_s, u"APE_EMPL"_s, u"TIP_DOCU"_s,
                                          u"COD_INTE"_s, u"SEX_EMPL"_s, u"NAC_IONA"_s, u"EST_CIVI"_s,
                                          u"REL_EMPL"_s};
    const QString valor = pStValor.trimmed();
    const QString columna = pStTabla + u'.' + pStColumna;
    if (kComoTexto.contains(pStColumna))
        return u"(UPPER("_s + columna + u") LIKE UPPER("_s + Comillas(valor) + u"))"_s;
    // A value that does not begin with a digit is taken as operator and operand: "> 5" on COD_AREA
    // gives (NM_CONTR.COD_AREA > 5), while "5" gives (NM_CONTR.COD_AREA=5). ComponerKqueryJoin
    // skips blank values before it calls.
    if (valor.isEmpty() || !valor.at(0).isDigit())
        return u'(' + columna + u' ' + valor + u')';
    // A bare date goes quoted, as the engines read a date constant; birth dates as well as
    // contract dates, so that neither is taken for a division.
    if (pStColumna == u"FEC_INGR" || pStColumna == u"FEC_NACI")
        return u'(' + columna + u'=' + Comillas(valor) + u')';
    return u'(' + columna + u'=' + valor + u')';
}

QString ListaIndicador(const QString &pStValorIndicador)
{
    QStringList letras;
    // Walking the fixed letters and not the input sets the order, drops repeats and ignores
    // unknown letters: "iax" gives ('A','I').
    for (const QChar letra : QStringView(kLetrasIndicador))
        if (pStValorIndicador.contains(letra, Qt::CaseInsensitive))
            letras.append(u'\'' + letra + u'\'');
    return letras.isEmpty() ? QString() : u'(' + letras.join(u',') + u')';
}

QString ComponerKqueryJoin(const TConsultaJoin &pConsulta, const QString &pStConsulta)
{
    const QString s = pConsulta.Base.trimmed().toUpper();
    // A text without FROM is handled from its start, since indexOf gives -1. The later searches
    // begin here so that the column list cannot match them.
    const qsizetype desde = std::max<qsizetype>(0, s.indexOf(u"FROM"_s));
    const qsizetype donde = s.indexOf(u"WHERE"_s, desde);
    const qsizetype orden = s.indexOf(u"ORDER BY"_s, desde);
    // The base text's ORDER BY is dropped whatever the Tag says.
    const qsizetype finFrom = pConsulta.Tag != 0 && donde >= 0 ? donde : orden;
    QString parteFrom = (finFrom >= 0 ? s.mid(desde, finFrom - desde) : s.mid(desde)).trimmed();
    QString whereBase;
    if (pConsulta.Tag != 0 && donde >= 0)
        whereBase = (orden > donde ? s.mid(donde, orden - donde) : s.mid(donde)).trimmed();

    QString t = pConsulta.Analisis.GStTabEmpr;
    if (t.isEmpty())
        t = PrimeraTabla(parteFrom);
    const bool empresa = AplicaEmpresa(pConsulta.CodEmpr);
    const QString condEmpresa = (t + u".COD_EMPR = "_s + pConsulta.CodEmpr.trimmed()).toUpper();
    const TFiltrosQbe &filtros = pConsulta.Filtros;

    QStringList condiciones;
    if (empresa)
        condiciones.append(condEmpresa);

    const QString indicador = ListaIndicador(filtros.FStValorIndicador);
    // An indicator letter brings in NM_CONTR even when the contract filters are switched off.
    if ((filtros.FBoFiltroAdicionalContr && filtros.HayContrato()) || !indicador.isEmpty()) {
        if (!parteFrom.contains(u"NM_CONTR"_s))
            parteFrom += u", NM_CONTR"_s;
        QStringList grupo{t + u".COD_EMPR = NM_CONTR.COD_EMPR"_s, t + u".COD_EMPL = NM_CONTR.COD_EMPL"_s};
        if (pConsulta.HayNroCont)
            grupo.append(t + u".NRO_CONT = NM_CONTR.NRO_CONT"_s);
        if (filtros.FBoFiltroAdicionalContr)
            for (int i = 0; i < kFiltrosContrato; ++i)
                if (!filtros.Contrato[size_t(i)].trimmed().isEmpty())
                    grupo.append(CondicionFiltro(u"NM_CONTR"_s,
                                                 QString::fromUtf16(gFiltrosContrato[size_t(i)].Columna),
                                                 filtros.Contrato[size_t(i)]));
        QString texto = grupo.join(u" AND "_s);
        if (!indicador.isEmpty())
            texto += u" AND NM_CONTR.IND_ACTI in "_s + indicador;
        condiciones.append(texto);
    }

    if (filtros.FBoFiltroAdicionalEmple && filtros.HayPersonal()) {
        if (!parteFrom.contains(u"BI_EMPLE"_s))
            parteFrom += u", BI_EMPLE"_s;
        QStringList grupo;
        // The company joins the two tables only when the dataset has that column and a company
        // applies; the employee code joins them in either case.
        if (pConsulta.DatasetConCodEmpr && empresa)
            grupo.append(t + u".COD_EMPR = BI_EMPLE.COD_EMPR"_s);
        grupo.append(t + u".COD_EMPL = BI_EMPLE.COD_EMPL"_s);
        for (int i = 0; i < kFiltrosPersonales; ++i)
            if (!filtros.Personal[size_t(i)].trimmed().isEmpty())
                grupo.append(CondicionFiltro(u"BI_EMPLE"_s,
                                             QString::fromUtf16(gFiltrosPersonales[size_t(i)].Columna),
                                             filtros.Personal[size_t(i)]));
        condiciones.append(grupo.join(u" AND "_s));
    }

    QString cuerpo = parteFrom;
    bool hayWhere = !whereBase.isEmpty();
    if (hayWhere)
        cuerpo += u' ' + whereBase;
    if (!condiciones.isEmpty()) {
        cuerpo += (hayWhere ? u" AND "_s : u" WHERE "_s) + condiciones.join(u" AND "_s);
        hayWhere = true;
    }

    QString sentencia;
    // With a contract number the rows come straight from the join. Without one, an employee with
    // two contracts would come out twice, so the join moves into a subquery of distinct employee
    // codes.
    if (pConsulta.HayNroCont) {
        sentencia = u"SELECT "_s + t + u".* "_s + cuerpo;
    } else {
        const QString interna = u"SELECT DISTINCT "_s + t + u".COD_EMPL "_s + cuerpo;
        // The outer select repeats the company condition because the inner one restricts just the
        // list of codes. FROM BI_EMPLE E with t = E and no company gives SELECT E.* FROM BI_EMPLE
        // E WHERE E.COD_EMPL IN (SELECT DISTINCT E.COD_EMPL ...).
        sentencia = u"SELECT "_s + t + u".* FROM "_s + PrimeraTabla(parteFrom).left(8) + u' ' + t +
                    u" WHERE "_s + (empresa ? condEmpresa + u" AND "_s : QString()) + t +
                    u".COD_EMPL IN ("_s + interna + u')';
        // The outer select has a WHERE of its own, so a tail that opens with "where" must change
        // to "and".
        hayWhere = true;
    }
    return sentencia + u' ' + AjustarConector(pStConsulta, hayWhere);
}

} // namespace kferrox
