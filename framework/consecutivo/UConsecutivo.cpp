/*
 * Reads and advances the document numbering counters kept in gn_conse and gn_perco.
 * Leer_Consecutivo only reads the current number, Actualizar_Consecutivo only advances it, and
 * Tomar_Consecutivo combines both so that the number it returns has been advanced past. Every
 * query and update goes through the one FCdsTemporal dataset, each step closing the previous
 * result, so values must be copied out before the next step runs. The three public operations turn
 * exceptions into a result code or false.
 */
#include "framework/consecutivo/UConsecutivo.h"

#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/TField.h"
#include "data/remote/SDCOMConnection.h"

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

int Ano(TDateTime fecha)
{
    int y, m, d;
    fecha.DecodeDate(y, m, d);
    return y;
}

int Mes(TDateTime fecha)
{
    int y, m, d;
    fecha.DecodeDate(y, m, d);
    return m;
}

// One selection of the counter query: the consecutives of one period kind.
QString Seleccion(const QString &columnas, const QString &tablas, const QString &periodo,
                  const QString &condicion)
{
    return u" select "_s + columnas + u"  from   "_s + tablas +
           u"  where  d.cod_empr = :cod_empr and "
           u"         d.cod_docu = :cod_docu and "
           u"         d.con_line = \"S\" and "
           u"         c.cod_empr = :cod_empr and "
           u"         c.cod_cons = d.cod_cons and "
           u"         upper(c.per_cons) = \""_s +
           periodo + u"\" "_s + condicion;
}

// Advancing and taking try this many times when other sessions keep winning the counter.
constexpr int kIntentos = 50;

} // namespace

// Joins three selections, one per period kind, of which the counter's per_cons lets one apply. P
// reads the number from gn_conse and reports a limit of 0; A reads the gn_perco row of the year
// with month 0; M reads the row of the year and month.
QString TConsecutivo::SentenciaContador()
{
    const QString periodico = u" and p.cod_empr = :cod_empr and "
                              u"     p.cod_cons = c.cod_cons and "
                              u"     p.ano_peri = :ano_peri and "_s;
    return Seleccion(u"c.num_cons as num_cons, 0 as max_cons"_s, u"gn_docum d, gn_conse c"_s, u"P"_s,
                     QString()) +
           u" union "_s +
           Seleccion(u"p.num_cons as num_cons, p.max_cons as max_cons"_s,
                     u"gn_docum d, gn_conse c, gn_perco p"_s, u"A"_s, periodico + u"     p.mes_peri = 0 "_s) +
           u" union "_s +
           Seleccion(u"p.num_cons as num_cons, p.max_cons as max_cons"_s,
                     u"gn_docum d, gn_conse c, gn_perco p"_s, u"M"_s,
                     periodico + u"     p.mes_peri = :mes_peri "_s);
}

// Works in two queries: the first tells a missing document from one that is not numbered, the
// second reads the counter for the date. Nothing is changed, so two reads in a row can return the
// same number. An exception gives the same code as a missing document.
int TConsecutivo::Leer_Consecutivo(quint16 Empresa, quint16 Documento, TDateTime Fecha)
{
    try {
        FCdsTemporal.Close();
        FCdsTemporal.SetCommandText(QString());
        FCdsTemporal.SetCommandText(u" select con_line from gn_docum    where  cod_empr = :cod_empr and "
                                    u"        cod_docu = :cod_docu     "_s);
        FCdsTemporal.Params().ParamByName(u"cod_empr"_s).SetValue(Variant(int(Empresa)));
        FCdsTemporal.Params().ParamByName(u"cod_docu"_s).SetValue(Variant(int(Documento)));
        FCdsTemporal.Open();
        if (FCdsTemporal.IsEmpty())
            return kNoExiste;
        if (FCdsTemporal.FieldByName(u"con_line"_s).AsString().trimmed() == u"N"_s)
            return kSinNumerar;

        FCdsTemporal.Close();
        FCdsTemporal.SetCommandText(SentenciaContador());
        TParams &params = FCdsTemporal.Params();
        params.ParamByName(u"cod_empr"_s).SetValue(Variant(int(Empresa)));
        params.ParamByName(u"cod_docu"_s).SetValue(Variant(int(Documento)));
        params.ParamByName(u"ano_peri"_s).SetValue(Variant(Ano(Fecha)));
        params.ParamByName(u"mes_peri"_s).SetValue(Variant(Mes(Fecha)));
        FCdsTemporal.Open();
        if (FCdsTemporal.IsEmpty())
            return kSinContador;
        FCdsTemporal.First();
        const int numero = FCdsTemporal.FieldByName(u"num_cons"_s).AsInteger();
        const int maximo = FCdsTemporal.FieldByName(u"max_cons"_s).AsInteger();
        // The limit itself can still be used: with max_cons 100, number 100 is returned and 101
        // reports a full counter. A limit of 0 turns the check off.
        if (maximo != 0 && numero > maximo)
            return kLleno;
        return numero;
    } catch (...) {
        return kNoExiste;
    }
}

// Reads how the document is numbered, which decides the table and row that SentenciaAvance
// updates. The *= operators are outer joins that keep the document's row when no counter matches,
// so Existe depends on the document alone.
TConsecutivo::TTipoDocumento TConsecutivo::LeerTipo(quint16 Empresa, quint16 Documento)
{
    FCdsTemporal.Close();
    FCdsTemporal.SetCommandText(QString());
    FCdsTemporal.SetCommandText(
        u" select d.con_line,d.cod_cons,c.per_cons  from   gn_docum d,gn_conse c  where  "
        u"d.cod_empr = "_s +
        QString::number(Empresa) + u" and "_s + u"        d.cod_docu = "_s + QString::number(Documento) +
        u" and "_s + u"        d.cod_empr *= c.cod_empr and "_s + u"        d.cod_cons *= c.cod_cons     "_s);
    FCdsTemporal.Open();
    TTipoDocumento tipo;
    if (FCdsTemporal.IsEmpty())
        return tipo;
    tipo.Existe = true;
    tipo.Numerado = FCdsTemporal.FieldByName(u"con_line"_s).AsString().trimmed() == u"S"_s;
    if (!tipo.Numerado)
        return tipo;
    tipo.Consecutivo = quint16(FCdsTemporal.FieldByName(u"cod_cons"_s).AsInteger());
    const QString periodo = FCdsTemporal.FieldByName(u"per_cons"_s).AsString();
    // Only a to z change case, as the suite compares period letters.
    if (!periodo.isEmpty()) {
        const QChar letra = periodo.at(0);
        // For example, m is 109 and becomes 77, which is M; any other character is kept as it is.
        tipo.Periodo = letra >= u'a' && letra <= u'z' ? QChar(letra.unicode() - 32) : letra;
    }
    return tipo;
}

// Builds the update that adds one to the counter. P touches gn_conse, without date or limit; A and
// M touch the gn_perco row of the date's year, with month 0 or the date's own month, so a March
// date gives mes_peri = 3. The extra condition is appended at the very end and must therefore
// begin with its own "and". Another period letter gives an empty string, which both callers treat
// as failure.
QString TConsecutivo::SentenciaAvance(quint16 Empresa, const TTipoDocumento &pTipo, TDateTime Fecha,
                                      const QString &pStCondicion)
{
    const QString empresa = QString::number(Empresa), consecutivo = QString::number(pTipo.Consecutivo);
    if (pTipo.Periodo == u'P')
        return u" update gn_conse  set    num_cons = num_cons + 1  where  cod_empr = "_s + empresa +
               u" and "_s + u"        cod_cons = "_s + consecutivo + pStCondicion;
    const QString periodo = u" update gn_perco  set    num_cons = num_cons + 1  where  cod_empr = "_s +
                            empresa + u" and "_s + u"        cod_cons = "_s + consecutivo + u" and "_s +
                            u"        ano_peri = "_s + QString::number(Ano(Fecha)) + u" and "_s;
    // A limit of 0 means none: such a counter advances too.
    const QString limite = u"        (max_cons = 0 or num_cons <= max_cons) and "_s;
    if (pTipo.Periodo == u'A')
        return periodo + limite + u"        mes_peri = 0 "_s + pStCondicion;
    if (pTipo.Periodo == u'M')
        return periodo + limite + u"        mes_peri = "_s + QString::number(Mes(Fecha)) + pStCondicion;
    return QString();
}

// Runs an update and reports whether it changed a row. The callers depend on the difference
// between SinCambio and Error: the first means the condition matched nothing, the second that the
// server refused the statement.
TConsecutivo::TAvance TConsecutivo::Ejecutar(const QString &pStSentencia)
{
    FCdsTemporal.Close();
    FCdsTemporal.SetCommandText(QString());
    FCdsTemporal.SetCommandText(pStSentencia);
    auto *conexion = qobject_cast<SDCOMConnection *>(FCdsTemporal.RemoteServer());
    // With no SDCOMConnection there is no row count to ask for, so an Execute that does not throw
    // counts as an advance.
    if (!conexion) {
        FCdsTemporal.Execute();
        return TAvance::Avanzo;
    }
    // Called directly so that the server's count of changed rows comes back.
    Variant datos = Variant::Array({Variant(pStSentencia)});
    Variant filas;
    Variant error(QString{});
    // The arguments are passed by address so that the call can fill in the row count; any result
    // other than 0 is a failure.
    if (conexion->GetAppServer().Call(u"EjecutarSQL"_s, {&datos, &filas, &error}).ToInt() != 0)
        return TAvance::Error;
    if (!filas.IsNumeric())
        return TAvance::Avanzo; // a server that does not count
    return filas.ToInt() > 0 ? TAvance::Avanzo : TAvance::SinCambio;
}

bool TConsecutivo::Actualizar_Consecutivo(quint16 Empresa, quint16 Documento, TDateTime Fecha)
{
    try {
        const TTipoDocumento tipo = LeerTipo(Empresa, Documento);
        if (!tipo.Existe)
            return false;
        // A document without numbering has no counter to move, which counts as success.
        if (!tipo.Numerado)
            return true;
        const QString sentencia = SentenciaAvance(Empresa, tipo, Fecha, QString());
        if (sentencia.isEmpty())
            return false;
        // A full counter, or no period row for the date, changes nothing: not advanced.
        return Ejecutar(sentencia) == TAvance::Avanzo;
    } catch (...) {
        return false;
    }
}

// Takes a number by reading it and then advancing the counter only if it still holds that value.
// If this session reads 41 and another one advances first, the update with num_cons = 41 changes
// no row and the loop reads again, now finding 42. The number returned is the one before the
// increment.
int TConsecutivo::Tomar_Consecutivo(quint16 Empresa, quint16 Documento, TDateTime Fecha)
{
    try {
        for (int intento = 0; intento < kIntentos; ++intento) {
            const int numero = Leer_Consecutivo(Empresa, Documento, Fecha);
            // Zero and negative readings are handed back unchanged and the counter is left alone.
            if (numero <= 0)
                return numero;
            const TTipoDocumento tipo = LeerTipo(Empresa, Documento);
            const QString sentencia =
                SentenciaAvance(Empresa, tipo, Fecha, u" and        num_cons = "_s + QString::number(numero));
            if (sentencia.isEmpty())
                return kNoExiste;
            switch (Ejecutar(sentencia)) {
            case TAvance::Avanzo:
                return numero;
            case TAvance::SinCambio:
                continue; // another session took this number first
            case TAvance::Error:
                return kNoExiste;
            }
        }
    } catch (...) {
    }
    // Reached after an exception or when all kIntentos attempts lost the race; both report the
    // same code as a missing document.
    return kNoExiste;
}

} // namespace kferrox
