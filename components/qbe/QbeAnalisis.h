#pragma once
// Reading a dataset's SELECT for query by example: which table the added conditions qualify,
// whether it has an alias or joins several tables, which tables it mentions, and (for a join)
// the column word of each select item. The button composes its SQL from this; see docs/qbe.md.

#include "components/qbe/QbeTypes.h"

#include <QString>
#include <QStringList>

namespace kferrox {

class TDataSet;
enum class TFieldType;

struct TAnalisisSQL {
    QString GStTabEmpr;   // alias of the main table, or its name when it has none
    bool FExJoin = false; // the FROM part names more than one table
    bool FExAlias = false;
    bool FBoBiEmple = false; // the FROM part mentions BI_EMPLE
    bool FBoNmContr = false; // ... NM_CONTR
    QStringList FCampos;     // with FExJoin: the last word of each select item
};

// Analyses `commandText` into `analisis`. FExJoin is only ever set here, never cleared.
void AnalizarSQL(const QString &commandText, TAnalisisSQL &analisis);

// The type letter of the dialog for a field type.
QString TipoCampo(TFieldType type);

// Rebuilds `campos` from the dataset's fields: the expressions written before come back by
// column name. Keeps "CAS_CONT" on `excluir` unless the dataset shows that field.
void ArmarCampos(const TDataSet *dataSet, const TAnalisisSQL &analisis, bool refrescar, bool auditor,
                 QStringList &excluir, QList<TArCampos> &campos);

} // namespace kferrox
