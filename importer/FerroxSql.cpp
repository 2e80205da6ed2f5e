#include "importer/FerroxSql.h"

#include "core/Errors.h"
#include "core/TextUtils.h"

#include <QRegularExpression>

#include <cmath>

namespace kferrox::FerroxSql {

using namespace Qt::StringLiterals;

// The whole name must match: BI_EMPDO and dbo.BI_EMPDO pass, while an empty name, 1A, a.b.c or one
// with accents fails. \z also refuses a trailing line break, which $ would let through.
bool EsIdentificadorSimple(const QString &nombre)
{
    static const QRegularExpression patron(u"\\A[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?\\z"_s);
    return patron.match(nombre).hasMatch();
}

// Table and column names cannot be bound as parameters, so they are joined into the SQL and have
// to pass this check first. The name comes back unchanged; papel only words the error.
QString Identificador(const QString &nombre, const QString &papel)
{
    if (!EsIdentificadorSimple(nombre))
        throw EDatabaseError(
            u"El nombre de %1 \"%2\" de la definición del programa no es válido: use solo "
            u"letras, dígitos y \"_\", sin empezar por un dígito, con un punto opcional para "
            u"el esquema. Corrija la definición en Fuentes Externas de Datos."_s.arg(papel, nombre));
    return nombre;
}

// Whole values below 1e15 are written as plain integers, so 12345678.0 gives 12345678; the limit
// also keeps the cast within qint64. Others keep a decimal point whatever the locale, as in
// 1234.5. NaN and infinity throw, since they have no SQL literal.
QString NumeroSql(double valor)
{
    if (!std::isfinite(valor))
        throw EConvertError(u"La identificación %1 no es un número válido"_s.arg(valor));
    if (valor == std::trunc(valor) && std::fabs(valor) < 1e15)
        return QString::number(qint64(valor));
    // Fifteen significant digits and an exponent written as the platform writes it ("1E20").
    QString texto = QString::number(valor, 'g', 15).toUpper();
    texto.replace(u"E+"_s, u"E"_s);
    // Drops the leading zeros of the exponent: 0.00001 arrives as 1E-05 and leaves as 1E-5.
    // Exponents such as E20 or E-10 do not match and stay as they are.
    static const QRegularExpression ceros(u"E(-?)0+(\\d)"_s);
    texto.replace(ceros, u"E\\1\\2"_s);
    return texto;
}

// Every line gets the line break, the last one included.
QString TextoSentencia(const QStringList &lineas)
{
    QString texto;
    for (const QString &linea : lineas)
        texto += linea + u"\r\n"_s;
    return texto;
}

// The field comes before the table in the parameters but after it in the SQL. Both are strings, so
// swapping them compiles. With COD_EMPL, BI_EMPLE, company 1 and 12345 the condition reads
// cod_empr = 1 and COD_EMPL = 12345.
QString SqlExisteRegistroBase(int pCodEmpr, const QString &pStField, const QString &pStTable, double pCodEmpl)
{
    return Format(u"Select ADJ_GUID from %s Where cod_empr = %s and %s = %s"_s,
                  {Identificador(pStTable, u"tabla"_s), QString::number(pCodEmpr),
                   Identificador(pStField, u"columna"_s), NumeroSql(pCodEmpl)});
}

// Table and column are constants here, so they skip Identificador. The extra cod_docu condition
// narrows the search to one document of the person.
QString SqlRegistroBaseDocumento(int pCodEmpr, int pCodDocu, double pCodEmpl)
{
    return Format(u"Select ADJ_GUID from %s Where cod_empr = %s and %s = %s and cod_docu = %s"_s,
                  {u"BI_EMPDO"_s, QString::number(pCodEmpr), u"COD_EMPL"_s, NumeroSql(pCodEmpl),
                   QString::number(pCodDocu)});
}

// The answer lies in whether a row comes back; the flag only chooses the table.
QString SqlExistePersona(int pCodEmpr, double pCodEmpl, bool pBoEmpleado)
{
    return Format(
        u"Select COD_EMPL from %s Where cod_empr = %s and cod_empl = %s"_s,
        {pBoEmpleado ? u"BI_EMPLE"_s : u"RL_EMPLE"_s, QString::number(pCodEmpr), NumeroSql(pCodEmpl)});
}

// The condition is never true, so the query returns its two columns and no rows.
QString SqlInfoEmpty()
{
    return u"Select  cod_empr, cod_empl from  bi_emple where 1 = 0 "_s;
}

QString SqlSeleccionEmpleados()
{
    // "where 1 = 1": the selection button adds the company's condition with AND.
    return u"Select  cod_empr, cod_empl, ape_empl, nom_empl from  bi_emple where 1 = 1 "_s;
}

QStringList LineasInfoEmptyIniciales()
{
    return {u"Select  cod_empr, cod_empl"_s, u"from    bi_emple"_s, u"where 1 = 0"_s};
}

// Columns and placeholders pair up by position, ten of each, and DatosAddRegistroBase supplies its
// values in this same order. ADJ_GUID is not among them.
QStringList LineasAddRegistroBase()
{
    return {
        PadRight(u"INSERT INTO BI_EMPDO"_s, 104),
        PadRight(
            u"  (cod_empr,cod_empl,cod_docu,num_docu,act_usua,act_hora,act_esta,EST_DOCU,DAT_VERI,IND_VERM)"_s,
            104),
        PadRight(u"VALUES"_s, 104),
        PadRight(
            u"  (:cod_empr,:cod_empl,:cod_docu,:num_docu,:act_usua,:act_hora,:act_esta,:EST_DOCU,:DAT_VERI,"
            u":IND_VERM)"_s,
            104),
    };
}

// Has eleven columns: ADJ_GUID stands ninth, between EST_DOCU and DAT_VERI, and its value must
// hold that same place in DatosAddRegistroBaseDocumento.
QStringList LineasAddRegistroBaseDocumento()
{
    return {
        PadRight(u"INSERT INTO BI_EMPDO"_s, 114),
        PadRight(
            u"  (cod_empr,cod_empl,cod_docu,num_docu,act_usua,act_hora,act_esta,EST_DOCU,ADJ_GUID,DAT_VERI,"
            u"IND_VERM)"_s,
            114),
        PadRight(u"VALUES"_s, 114),
        PadRight(
            u"  (:cod_empr,:cod_empl,:cod_docu,:num_docu,:act_usua,:act_hora,:act_esta,:EST_DOCU,:ADJ_GUID,"
            u":DAT_VERI,:IND_VERM)"_s,
            114),
    };
}

// The names are checked while the lines are built, so a bad one throws before any statement
// exists. The user and time columns are updated along with the GUID.
QStringList LineasUpdateStatusGuid(const QString &pStTable, const QString &pStField)
{
    return {
        Format(u"UPDATE %s SET ADJ_GUID = :P_ADJ_GUID, ACT_USUA = :P_ACT_USUA, ACT_HORA = :P_ACT_HORA "_s,
               {Identificador(pStTable, u"tabla"_s)}),
        PadRight(u" where COD_EMPR = :P_COD_EMPR"_s, 58),
        Format(PadRight(u" and  %s = :P_COD_EMPL"_s, 36), {Identificador(pStField, u"columna"_s)}),
    };
}

QStringList LineasUpdateGuidDocumento()
{
    return {
        u"UPDATE BI_EMPDO SET ADJ_GUID = :P_ADJ_GUID, ACT_USUA = :P_ACT_USUA, ACT_HORA = :P_ACT_HORA "_s,
        PadRight(u" where COD_EMPR = :P_COD_EMPR"_s, 58),
        PadRight(u" and  COD_EMPL = :P_COD_EMPL"_s, 58),
        PadRight(u" and  COD_DOCU = :P_COD_DOCU"_s, 58),
    };
}

// The two zeros fill cod_docu and num_docu; the four closing letters fill act_esta, EST_DOCU,
// DAT_VERI and IND_VERM.
VariantArray DatosAddRegistroBase(int pCodEmpr, double pCodEmpl, const QString &pStUsuario,
                                  TDateTime pDtAhora)
{
    return {TextoSentencia(LineasAddRegistroBase()),
            pCodEmpr,
            pCodEmpl,
            0,
            0,
            pStUsuario,
            pDtAhora,
            u"A"_s,
            u"V"_s,
            u"N"_s,
            u"N"_s};
}

// The document code precedes the person's in the parameters but follows it in the array, as the
// SQL demands. Both are numbers, so a swap would raise no compile error.
VariantArray DatosAddRegistroBaseDocumento(int pCodEmpr, int pCodDocu, double pCodEmpl,
                                           const QString &pAdjGUID, const QString &pStUsuario,
                                           TDateTime pDtAhora)
{
    return {TextoSentencia(LineasAddRegistroBaseDocumento()),
            pCodEmpr,
            pCodEmpl,
            pCodDocu,
            0,
            pStUsuario,
            pDtAhora,
            u"A"_s,
            u"V"_s,
            pAdjGUID,
            u"N"_s,
            u"N"_s};
}

// The values of the SET clause come first and the two keys last, unlike the inserts, which start
// with the keys.
VariantArray DatosUpdateStatusGuid(int pCodEmpr, const QString &pStField, const QString &pStTable,
                                   double pCodEmpl, const QString &pGuid, const QString &pStUsuario,
                                   TDateTime pDtAhora)
{
    return {TextoSentencia(LineasUpdateStatusGuid(pStTable, pStField)),
            pGuid,
            pStUsuario,
            pDtAhora,
            pCodEmpr,
            pCodEmpl};
}

// The document code closes the array because its placeholder is in the last line of the statement.
VariantArray DatosUpdateGuidDocumento(int pCodEmpr, int pCodDocu, double pCodEmpl, const QString &pGuid,
                                      const QString &pStUsuario, TDateTime pDtAhora)
{
    return {TextoSentencia(LineasUpdateGuidDocumento()),
            pGuid,
            pStUsuario,
            pDtAhora,
            pCodEmpr,
            pCodEmpl,
            pCodDocu};
}

} // namespace kferrox::FerroxSql
