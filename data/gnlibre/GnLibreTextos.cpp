// Fixed-width padding, word splitting, and the SQL helpers that cut, re-order and
// re-query the datasets of a process window.

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "data/dataset/FieldValue.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/SDatabase.h"
#include "data/dataset/SQuery.h"
#include "data/gnlibre/UGnLibre.h"

namespace kferrox {

using namespace Qt::StringLiterals;

QString TDtmGnLibre::CorregirLongitud(int pSmLongitud, const QString &pStCadena, QChar pChTruncamiento,
                                      QChar pChRelleno, QChar pChJustificacion)
{
    const qsizetype largo = pStCadena.size();
    if (largo == pSmLongitud)
        return pStCadena;
    if (largo > pSmLongitud) {
        if (pChTruncamiento == u'D')
            return pStCadena.left(pSmLongitud);
        if (pChTruncamiento == u'I')
            return pStCadena.right(pSmLongitud);
        return QString();
    }
    const QString relleno(pSmLongitud - largo, pChRelleno);
    if (pChJustificacion == u'D')
        return relleno + pStCadena;
    if (pChJustificacion == u'I')
        return pStCadena + relleno;
    return QString();
}

// Runs of blanks produce empty pieces, which are dropped, so a blank phrase gives an empty list.
TArrayPalabras TDtmGnLibre::SepararPalabras(const QString &pStFrase)
{
    TArrayPalabras palabras;
    for (const QString &pieza : pStFrase.split(u' ')) {
        const QString palabra = Trim(pieza);
        if (!palabra.isEmpty())
            palabras.append(palabra);
    }
    return palabras;
}

// Positions found in the upper-cased copy index the original text, so the clause keeps its own
// case; this needs upper-casing to preserve length. In SELECT A FROM T WHERE B=1 ORDER BY A, WHERE
// is at 16 and ORDER BY at 26, so 26 - 1 - 16 = 9 characters are taken: WHERE B=1.
QString TDtmGnLibre::SentenciaWhere(const QString &pStComando)
{
    const QString mayusculas = AnsiUpperCase(pStComando);
    const qsizetype where = mayusculas.indexOf(u"WHERE"_s);
    if (where < 0)
        return QString();
    const qsizetype order = mayusculas.indexOf(u"ORDER BY"_s);
    const qsizetype fin = order >= 0 ? order : mayusculas.indexOf(u"GROUP BY"_s);
    if (fin < 0)
        return pStComando.mid(where);
    // The clause stops before the blank that separates it from ORDER BY or GROUP BY.
    return pStComando.mid(where, std::max<qsizetype>(fin - 1 - where, 0));
}

QString TDtmGnLibre::SentenciaWhere(const SClientDataSet &pQry)
{
    return SentenciaWhere(pQry.CommandText());
}

// Everything from the first ORDER BY onward gives way to the new sort; a blank pStFiltro just
// removes the old one. The query is opened at the end even if it was closed on entry.
void TDtmGnLibre::VerOrden(SQuery &pQuery, const QString &pStFiltro)
{
    pQuery.Close();
    const QString texto = pQuery.SQL().Text();
    const qsizetype order = AnsiUpperCase(texto).indexOf(u"ORDER BY"_s);
    pQuery.SQL().BeginUpdate();
    if (order >= 0) {
        const QString antes = texto.left(order);
        pQuery.SQL().Clear();
        pQuery.SQL().Add(antes);
    }
    if (!Trim(pStFiltro).isEmpty())
        pQuery.SQL().Add(u" ORDER BY "_s + pStFiltro);
    pQuery.SQL().EndUpdate();
    pQuery.Open();
}

namespace {

// A value converted by the parameter's declared type, or by its own kind when the
// parameter has none.
Variant ValorParaParametro(const TParam &param, const Variant &valor)
{
    switch (param.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
        return Variant(valor.ToString());
    case TFieldType::ftSmallint:
        return Variant::SmallInt(qint16(valor.ToInt()));
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        return Variant(valor.ToInt());
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        return Variant(valor.ToDouble());
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
        return Variant(valor.ToDateTime());
    default:
        return valor;
    }
}

template <typename Dataset>
void ReConsultarDataset(Dataset &dataset, TParams &params, const VariantArray &valores, bool forzar)
{
    // Values are compared by position until one differs. With 1 and 20 held, passing 1 and 20
    // keeps the open rows, while 1 and 21 reopens. An empty list or an empty value also reopens,
    // and a surplus value enters the block so that the count check can raise.
    bool requiere = forzar || !dataset.Active() || valores.isEmpty();
    for (qsizetype i = 0; i < valores.size() && !requiere; ++i)
        requiere = valores.at(i).IsEmptyOrNull() || i >= params.Count() ||
                   !SameValue(valores.at(i), params.Items(int(i)).Value());
    if (requiere) {
        // Checked before closing, so too many values leave the dataset as it was.
        if (valores.size() > params.Count())
            throw EDatabaseError(
                u"La consulta %1 tiene %2 parámetros y recibió %3 valores"_s.arg(dataset.Name())
                    .arg(params.Count())
                    .arg(valores.size()));
        dataset.Close();
        for (qsizetype i = 0; i < valores.size(); ++i) {
            TParam &param = params.Items(int(i));
            // An empty value is not assigned: the parameter keeps what it held, as do those beyond
            // the end of the list.
            if (!valores.at(i).IsEmptyOrNull())
                param.SetValue(ValorParaParametro(param, valores.at(i)));
        }
        // Stops before Open if an input parameter is still null; the message counts from 1. The
        // dataset is already closed by then.
        for (int i = 0; i < params.Count(); ++i) {
            const TParam &param = params.Items(i);
            const bool entrada =
                param.ParamType() == TParamType::ptInput || param.ParamType() == TParamType::ptInputOutput;
            if (entrada && param.IsNull())
                throw EDatabaseError(Format(u"No se ha asignado el parámetro %d de la consulta %s"_s,
                                            {Variant(i + 1), Variant(dataset.Name())}));
        }
        dataset.Open();
    }
    // Also runs when nothing was reopened, so the caller starts at the first row either way.
    if (dataset.Active() && !dataset.IsEmpty())
        dataset.First();
}

} // namespace

void TDtmGnLibre::ReConsultar(SClientDataSet &pDataset, const VariantArray &pValores, bool pBoForzar)
{
    ReConsultarDataset(pDataset, pDataset.Params(), pValores, pBoForzar);
}

void TDtmGnLibre::ReConsultar(SQuery &pQuery, const VariantArray &pValores, bool pBoForzar)
{
    ReConsultarDataset(pQuery, pQuery.Params(), pValores, pBoForzar);
}

TDataSet *TDtmGnLibre::BuscarDataset(TDataSet *pDataset) const
{
    if (!pDataset || !pDataset->parent())
        return pDataset;
    const QString dueno = pDataset->parent()->objectName();
    if (!dueno.contains(u'_'))
        return pDataset;
    QObjectList raices;
    if (ComponentesAplicacion)
        raices = ComponentesAplicacion();
    else if (parent())
        raices = parent()->children();
    for (QObject *raiz : std::as_const(raices)) {
        // findChild looks only at descendants, so the root's own name is tested first.
        QObject *componente = raiz->objectName() == dueno ? raiz : raiz->findChild<QObject *>(dueno);
        if (!componente)
            continue;
        if (auto *encontrado = componente->findChild<TDataSet *>(pDataset->objectName()))
            return encontrado;
    }
    // A copy of a window whose original is gone keeps its own dataset.
    return pDataset;
}

int TDtmGnLibre::NumeroColumna(const QStringList &pColumnas, const QString &NomCampo)
{
    const qsizetype indice = pColumnas.indexOf(NomCampo);
    // The match is case-sensitive and the result zero-based. The error carries the column count,
    // one past the last valid index: 5 for five columns.
    if (indice < 0)
        throw EConvertError(u"Grid index out of range (%1)"_s.arg(pColumnas.size()));
    return int(indice);
}

} // namespace kferrox
