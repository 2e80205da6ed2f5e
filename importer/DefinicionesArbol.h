#pragma once
// The tree definitions of the external data sources (DAT_FEXD), read with Qt's JSON classes:
//
//   {"Modulos": [{"nombre": "Gestion_Humana"}, ...],
//    "Gestion_Humana": [{"tabla": "BI_EMPDO", "programa": "BIEMPDO", "nombre": "Documentos",
//                        "campo": "COD_EMPL", "tipo": "I"}, ...]}
//
// A definition that cannot be read, a module without its name or a program without one of its
// five texts is reported, naming the definition and what is wrong, and left out; everything
// else still builds.

#include "core/Variant.h"
#include "importer/RegistrosFerrox.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kferrox {

class TArbolFerrox;

struct TModuloDefinido {
    QString Nombre; // as written, underscores included
    QList<TRecFerrox> Programas;
};

struct TDefinicionArbol {
    QList<TModuloDefinido> Modulos; // in the definition's order
    QStringList Errores;
};

// The module's node text: its name with every "_" shown as a space.
QString TextoModulo(const QString &nombre);

// `definicion` names the definition in the errors.
TDefinicionArbol LeerDefinicionArbol(const QString &json, const QString &definicion);

// Builds the module and program levels from GetParametersFromDB's answer ([status, payload],
// the definitions indexed from 1). Every module goes first in the tree, so modules and
// definitions show in the reverse of their order. A status other than 0 gives the one message
// node "Sin parametrización en Fuentes Externas de Datos.." and the status. `nombres` (may be
// shorter) names definition k as nombres[k - 1] in the errors. Returns the errors.
QStringList ConstruirArbol(TArbolFerrox &arbol, const Variant &pDataOUT, const QStringList &nombres = {});

} // namespace kferrox
