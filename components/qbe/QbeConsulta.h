#pragma once
// The statements the query-by-example button runs: the base text with the company condition
// and the dialog's conditions (Kquery), and the joined form that restricts the rows by the
// employee's contract and personal data (KqueryJoin). Text only: running is the dataset's job.

#include "components/qbe/QbeAnalisis.h"
#include "components/qbe/QbeTypes.h"

#include <QString>

namespace kferrox {

// "" and "0" mean: no company condition.
bool AplicaEmpresa(const QString &pStCodEmpr);

// The base text, trimmed, with the company condition and the tail.
QString ComponerKquery(const QString &pStBase, const TAnalisisSQL &pAnalisis, const QString &pStCodEmpr,
                       int pInTag, const QString &pStConsulta);

// One condition of the filters tab on column `pStColumna` of table `pStTabla`.
QString CondicionFiltro(const QString &pStTabla, const QString &pStColumna, const QString &pStValor);

// The indicator condition's list, ('A','I'), from the chosen letters; empty when none is valid.
QString ListaIndicador(const QString &pStValorIndicador);

struct TConsultaJoin {
    QString Base; // the base text as taken
    TAnalisisSQL Analisis;
    QString CodEmpr;
    int Tag = 0;
    TFiltrosQbe Filtros;
    bool HayNroCont = false;        // some offered column names NRO_CONT
    bool DatasetConCodEmpr = false; // the dataset has a field COD_EMPR
};

QString ComponerKqueryJoin(const TConsultaJoin &pConsulta, const QString &pStConsulta);

} // namespace kferrox
