#pragma once
// Composing the dialog's condition text from its field rows: each row's expression becomes a
// condition on its column, by the row's type letter; the ordering list becomes an ORDER BY.
// The rules (what is dropped, what is quoted) are in docs/qbe.md.

#include "components/qbe/QbeTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kferrox {

// One row of the field grid as it stands on acceptance (rows can be moved, so each row
// carries its own type and column).
struct TFilaQbe {
    QString Texto; // EXPRESION QBE
    QString Tipo;  // TIPO
    QString Campo; // CAMPO
};

struct TComposicionQbe {
    int ClausWhere = 0; // 1: the first condition is introduced by WHERE
    QString Tabla;      // the column prefix (gStTabla)
    QString Marcador;   // the date placeholder of the run
    QChar SeparadorFecha = u'/';
    QStringList Orden; // items "CAMPO - ASC" / "CAMPO - DESC"
};

// The composed text; every entry of `campos` (by row position) receives its row's text.
QString AsignarSQL(const QList<TFilaQbe> &filas, QList<TArCampos> &campos, const TComposicionQbe &opciones);

// A date row whose text still holds format letters next to the separator and no digit (an
// unfilled format).
bool TieneFormatoFecha(const QString &texto, QChar separador);

// The column of a row: CAMPO when it is qualified, else the prefix and CAMPO.
QString ColumnaQbe(const QString &tabla, const QString &campo);

// An ordering item's column and direction ("ASC"/"DESC"); false for a text of another form.
bool LeerOrden(const QString &item, QString &campo, QString &direccion);

} // namespace kferrox
